// certificates list|show|export and verify: the vault read through the server, and the
// console's verifier run here on files handed in (it needs no server: an auditor may
// check a certificate on a machine that has no vault).
#pragma once

#include "cli/command_context.hpp"
#include "cli/command_line.hpp"

namespace vorn::cli {

int run_certificates_list(const CommandLine& command, CommandContext& context);
int run_certificates_show(const CommandLine& command, CommandContext& context);
int run_certificates_export(const CommandLine& command, CommandContext& context);
// The vault's history checked whole (its log's chain and checkpoint, every file and
// signature against it): exit 0 when complete, 1 with each gap named.
int run_certificates_verify_vault(const CommandLine& command, CommandContext& context);
int run_verify(const CommandLine& command);

// "03 Jan 2027 03:57:27 UTC" as "2027-01-03"; empty when it does not read so.
std::string record_date(const std::string& timestamp);

// Ledgers of several records as one: the widest header once, each record's rows
// (quoted line breaks kept) padded to its width.
std::string merge_ledgers(const std::vector<std::string>& ledgers);

}  // namespace vorn::cli
