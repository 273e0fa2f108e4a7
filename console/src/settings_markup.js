// The settings dialog's markup, added to the page at start-up (settings.js fills it).
// Kept out of index.html so that each console file stays a size one can read.

export const SETTINGS_DIALOG = `
<div class="modal-overlay" id="modal-settings">
  <div class="modal modal-settings">
    <div class="modal-header">
      <span data-i18n="settings.title" class="modal-title">⚙️ Console Preferences &amp; Organization Profile</span>
      <button type="button" class="modal-close" data-action="closeModal" data-arg="modal-settings" title="Close" data-i18n-title="common.close">✕</button>
    </div>
    <div class="tab-bar">
      <button type="button" class="tab-btn" id="tab-btn-org" data-action="switchSettingsTab" data-arg="org" data-i18n="settings.tab_org">🏢 Organization Profile</button>
      <button type="button" class="tab-btn" id="tab-btn-defaults" data-action="switchSettingsTab" data-arg="defaults" data-i18n="settings.tab_defaults">🛡️ Sanitization Defaults</button>
      <button type="button" class="tab-btn" id="tab-btn-central" data-action="switchSettingsTab" data-arg="central" data-i18n="settings.tab_central">🗄️ Central Record</button>
      <button type="button" class="tab-btn" id="tab-btn-updates" data-action="switchSettingsTab" data-arg="updates" data-i18n="settings.tab_updates">🔄 Updates</button>
      <button type="button" class="tab-btn" id="tab-btn-about" data-action="switchSettingsTab" data-arg="about" data-i18n="settings.tab_about">ℹ️ About</button>
      <button type="button" class="tab-btn" id="tab-btn-support" data-action="switchSettingsTab" data-arg="support" data-i18n="settings.tab_support">💬 Support &amp; Help</button>
    </div>
    <div class="modal-body">
      <div class="tab-content" id="tab-org">
        <div class="info-banner" data-i18n-html="settings.branding"><strong>Fortune-500 Certificate Branding:</strong> The organization details and compliance reference below are automatically watermarked into every generated certificate and sealed into its cryptographic SHA-256 integrity hash.</div>
        <label class="field-label" for="settings-company-name" data-i18n="settings.company_name">Company / Organization Name:</label>
        <input class="input" type="text" id="settings-company-name" data-i18n-placeholder="settings.company_name_hint" placeholder="e.g. Acme Financial Corporation / US Dept of Defense">
        <label class="field-label" for="settings-company-address" data-i18n="settings.company_address">Official Headquarters / Facility Address:</label>
        <input class="input" type="text" id="settings-company-address" data-i18n-placeholder="settings.company_address_hint" placeholder="e.g. 100 Wall Street, Suite 4200, New York, NY 10005">
        <label class="field-label" for="settings-company-contact" data-i18n="settings.company_contact">Contact Details (Email / Phone):</label>
        <input class="input" type="text" id="settings-company-contact" data-i18n-placeholder="settings.company_contact_hint" placeholder="e.g. security@acme-financial.com / +1 (212) 555-0147">
        <label class="field-label" for="settings-operator-name" data-i18n="settings.operator_name">Authorized Operator / Security Officer:</label>
        <input class="input" type="text" id="settings-operator-name" data-i18n-placeholder="settings.operator_name_hint" placeholder="e.g. Lead Security Administrator">
        <label class="field-label" for="settings-custom-notes" data-i18n="settings.custom_notes">Project / Audit Reference Line (Extra Line):</label>
        <input class="input" type="text" id="settings-custom-notes" data-i18n-placeholder="settings.custom_notes_hint" placeholder="e.g. Project Titan Server Decommissioning - Q3 Compliance Audit #8942">
        <div data-i18n="settings.custom_notes_note" class="field-note">This custom note appears prominently as a badge on the certificate header.</div>
        <label data-i18n="settings.signing_key" class="field-label">Certificate Signing Key (Ed25519) Fingerprint:</label>
        <div class="signing-key"><span class="mono" id="signing-key-fingerprint">…</span>
          <button type="button" class="mini-btn" data-action="downloadPublicKey" data-i18n="settings.download_key">⬇️ Download Public Key</button></div>
        <div class="field-note field-warn" id="signing-key-problem"></div>
        <div data-i18n="settings.signing_note" class="field-note">Every certificate is signed with this installation's key. Publish the public key so auditors can check certificates with it.</div>
      </div>

      <div class="tab-content" id="tab-defaults" hidden>
        <div class="form-grid">
          <div>
            <label class="field-label" for="settings-default-sec-level" data-i18n="settings.default_level">Default Security Level:</label>
            <select class="input" id="settings-default-sec-level">
              <option value="quick" data-i18n="settings.level_quick">⚡ Quick &amp; Secure (1-Pass NIST Clear • Recommended)</option>
              <option value="thorough" data-i18n="settings.level_thorough">🛡️ Thorough Audit (3-Pass DoD 5220.22-M)</option>
              <option value="maximum" data-i18n="settings.level_maximum">🔒 Maximum Deep Purge (7-Pass DoD ECE)</option>
            </select>
          </div>
          <div>
            <label class="field-label" for="settings-lang-select" data-i18n="settings.language">Interface Language:</label>
            <select class="input" id="settings-lang-select" data-change="onLanguageChange">
              <option value="en">English (US)</option>
              <option value="es">Español</option>
              <option value="fr">Français</option>
              <option value="de">Deutsch</option>
              <option value="zh">中文</option>
              <option value="ja">日本語</option>
              <option value="hi">हिन्दी</option>
              <option value="ru">Русский</option>
              <option value="pt">Português</option>
              <option value="ar">العربية</option>
            </select>
          </div>
          <div>
            <label class="field-label" for="settings-theme-select" data-i18n="settings.theme">Interface Visual Theme:</label>
            <select class="input" id="settings-theme-select" data-change="onSettingsThemeChange">
              <option value="light" data-i18n="settings.theme_light">☀️ Crisp Executive Light Mode (Clean)</option>
              <option value="dark" data-i18n="settings.theme_dark">🌙 Cyber Dark Mode (Obsidian)</option>
            </select>
          </div>
        </div>
        <div data-i18n="settings.safeguards" class="field-label section-label">Forensic Safeguards:</div>
        <div class="option-list">
          <label class="check-row"><input type="checkbox" id="settings-def-verify" checked> <span data-i18n="settings.def_verify">Verify read-back bit integrity after each pass</span></label>
          <label class="check-row"><input type="checkbox" id="settings-def-slack" checked> <span data-i18n="settings.def_slack">Wipe cluster slack space (boundary padding)</span></label>
          <label class="check-row"><input type="checkbox" id="settings-def-obfuscate" checked> <span data-i18n="settings.def_obfuscate">Rename files and folders to random names before removing them</span></label>
          <label class="check-row"><input type="checkbox" id="settings-def-sound" checked> <span data-i18n="settings.def_sound">Enable audio feedback on action completion</span></label>
          <label class="check-row"><input type="checkbox" id="settings-def-follow-up-wipe" data-change="onFollowUpWipeChange" checked> <span data-i18n="policy.opt_follow_up">Wipe free space after shredding on copy-on-write and journalled volumes</span></label>
          <div class="option-note" id="settings-follow-up-wipe-note" data-i18n="policy.follow_up_note" hidden>The certificate will record that old copies may remain on such volumes.</div>
        </div>
        <label class="field-label" for="settings-retention-policy" data-i18n="settings.retention">Audit Certificate Retention &amp; Vault:</label>
        <select class="input" id="settings-retention-policy">
          <option value="unlimited" selected data-i18n="settings.retention_unlimited">🗄️ Full Archive (Retain all certificates for IT &amp; compliance audits • Recommended)</option>
          <option value="rolling_25" data-i18n="settings.retention_25">📜 Rolling 25 Actions (Keeps 25 newest certificates)</option>
          <option value="rolling_5" data-i18n="settings.retention_5">📜 Rolling 5 Actions (Keeps 5 newest certificates)</option>
          <option value="ghost" data-i18n="settings.retention_ghost">👻 Ghost Mode (Zero Trace • kept in memory only; no record survives a crash)</option>
        </select>
        <label class="check-row masking-row"><input type="checkbox" id="settings-mask-paths"> <span><strong data-i18n="settings.masking">Privacy Masking:</strong> <span data-i18n="settings.masking_text">Mask file paths in saved certificates</span> <span data-linux-text="(e.g. /home/***/doc.pdf)">(e.g. C:\\Users\\***\\doc.pdf)</span></span></label>
        <div class="danger-row">
          <span><span data-i18n="settings.destroy_all">Destroy all stored certificates &amp; audit records permanently:</span></span>
          <button type="button" class="pill pill-plain" data-action="purgeAllCertificatesVault" data-i18n="settings.wipe_vault">🔥 Wipe Certificate Vault</button>
        </div>
      </div>

      <div class="tab-content" id="tab-central" hidden>
        <div class="info-banner" data-i18n="central.banner">Every entry of the vault's history is also sent to your organisation's own PostgreSQL and syslog. Records wait in the outbox until the receiver confirms them; certificates are always stored here first.</div>
        <div class="field-note" id="central-waiting"></div>
        <label class="check-row"><input type="checkbox" id="central-pg-enabled"> <span data-i18n="central.pg_enabled">Send to PostgreSQL</span></label>
        <div class="form-grid">
          <div>
            <label class="field-label" for="central-pg-host" data-i18n="central.host">Host (name, address or socket folder):</label>
            <input class="input" type="text" id="central-pg-host" spellcheck="false">
          </div>
          <div>
            <label class="field-label" for="central-pg-port" data-i18n="central.port">Port:</label>
            <input class="input" type="number" min="1" max="65535" id="central-pg-port">
          </div>
          <div>
            <label class="field-label" for="central-pg-dbname" data-i18n="central.dbname">Database:</label>
            <input class="input" type="text" id="central-pg-dbname" spellcheck="false">
          </div>
          <div>
            <label class="field-label" for="central-pg-user" data-i18n="central.user">User (a role that may only insert):</label>
            <input class="input" type="text" id="central-pg-user" spellcheck="false">
          </div>
          <div>
            <label class="field-label" for="central-pg-password" data-i18n="central.password">Password:</label>
            <input class="input" type="password" id="central-pg-password" autocomplete="new-password">
            <div class="field-note" id="central-pg-password-state"></div>
          </div>
          <div>
            <label class="field-label" for="central-pg-sslmode" data-i18n="central.sslmode">TLS (sslmode):</label>
            <select class="input" id="central-pg-sslmode">
              <option value="verify-full">verify-full</option>
              <option value="verify-ca">verify-ca</option>
              <option value="require">require</option>
              <option value="prefer">prefer</option>
              <option value="disable">disable</option>
            </select>
          </div>
          <div>
            <label class="field-label" for="central-pg-ca-file" data-i18n="central.ca_file">CA file:</label>
            <input class="input" type="text" id="central-pg-ca-file" spellcheck="false">
          </div>
          <div>
            <label class="field-label" for="central-pg-cert-file" data-i18n="central.cert_file">Client certificate file:</label>
            <input class="input" type="text" id="central-pg-cert-file" spellcheck="false">
          </div>
          <div>
            <label class="field-label" for="central-pg-key-file" data-i18n="central.key_file">Client key file:</label>
            <input class="input" type="text" id="central-pg-key-file" spellcheck="false">
          </div>
        </div>
        <label class="check-row"><input type="checkbox" id="central-syslog-enabled"> <span data-i18n="central.syslog_enabled">Send to syslog (RFC 5424)</span></label>
        <div class="form-grid">
          <div>
            <label class="field-label" for="central-syslog-host" data-i18n="central.syslog_host">Host:</label>
            <input class="input" type="text" id="central-syslog-host" spellcheck="false">
          </div>
          <div>
            <label class="field-label" for="central-syslog-port" data-i18n="central.port">Port:</label>
            <input class="input" type="number" min="1" max="65535" id="central-syslog-port">
          </div>
          <div>
            <label class="field-label" for="central-syslog-transport" data-i18n="central.transport">Transport:</label>
            <select class="input" id="central-syslog-transport">
              <option value="tls">TLS</option>
              <option value="tcp">TCP</option>
            </select>
          </div>
          <div>
            <label class="field-label" for="central-syslog-ca-file" data-i18n="central.ca_file">CA file:</label>
            <input class="input" type="text" id="central-syslog-ca-file" spellcheck="false">
          </div>
        </div>
      </div>

      <div class="tab-content" id="tab-updates" hidden>
        <div data-i18n="settings.updates_banner" class="info-banner">Vorn Shredder checks the vendor's update manifest for verified security and feature releases.</div>
        <div class="kv-row"><span class="kv-key" data-i18n="settings.installed_version">Installed Version:</span><span class="kv-value" data-platform-text>v2.0.0 (Native Windows x64)</span></div>
        <div class="kv-row"><span class="kv-key" data-i18n="settings.update_check">Update Check:</span><button type="button" class="btn btn-primary" id="btn-check-update" data-action="checkForUpdates" data-arg="manual" data-i18n="settings.check_now">🔄 Check for Updates Now</button></div>
        <label class="check-row"><input type="checkbox" id="settings-auto-update" checked> <span data-i18n="settings.auto_update">Automatically check for updates when Vorn Shredder starts</span></label>
        <div class="update-status">
          <div class="update-status-title" id="update-status-title" data-i18n="updates.ready_title">Ready to check for updates</div>
          <div class="update-status-detail" id="update-status-detail" data-i18n="updates.ready_detail">Click "Check for Updates Now" or enable automatic startup checks.</div>
          <a class="pill pill-emerald" id="update-download-link" href="https://downloads.vorntech.example/vornshredder" target="_blank" rel="noopener noreferrer" hidden data-i18n="updates.download">⬇️ Download Latest Installer</a>
        </div>
      </div>

      <div class="tab-content" id="tab-about" hidden>
        <div class="about-head">
          <img src="logo.png" width="56" height="56" alt="">
          <div>
            <div class="about-name">Vorn Shredder</div>
            <div class="about-version" data-platform-text>v2.0.0 • Native Windows x64 Edition</div>
            <div data-i18n="settings.about_tagline" class="about-tagline">Enterprise-Grade File &amp; Storage Media Sanitization Software</div>
          </div>
        </div>
        <div class="kv-row"><span class="kv-key" data-i18n="settings.about_publisher">Developer / Publisher:</span><span class="kv-value">VornTech</span></div>
        <div class="kv-row"><span class="kv-key" data-i18n="settings.about_website">Official Website:</span><a class="kv-value" href="https://www.vorntech.example" target="_blank" rel="noopener noreferrer">www.vorntech.example</a></div>
        <div class="kv-row"><span class="kv-key" data-i18n="settings.about_downloads">Download Portal:</span><a class="kv-value" href="https://downloads.vorntech.example/vornshredder" target="_blank" rel="noopener noreferrer">downloads.vorntech.example/vornshredder</a></div>
        <div class="kv-row"><span class="kv-key" data-i18n="settings.about_email">Support Email:</span><a class="kv-value" href="mailto:support@vorntech.example">support@vorntech.example</a></div>
        <div class="kv-row"><span class="kv-key" data-i18n="settings.about_standards">Compliance Standards:</span><span class="kv-value">NIST SP 800-88 Rev. 2 • DoD 5220.22-M • IEEE 2883-2022</span></div>
      </div>

      <div class="tab-content" id="tab-support" hidden>
        <div class="support-grid">
          <div class="support-card">
            <div class="support-title">📖 NIST SP 800-88 Rev. 2</div>
            <p data-i18n="support.nist_text">The U.S. federal Guidelines for Media Sanitization: how to Clear, Purge and Destroy data on magnetic and flash storage.</p>
            <a href="https://csrc.nist.gov/pubs/sp/800/88/r2/final" target="_blank" rel="noopener noreferrer" data-i18n="support.read_standard">Read Standard →</a>
          </div>
          <div class="support-card">
            <div class="support-title" data-i18n="settings.ieee_reference">⚖️ IEEE 2883-2022 Reference</div>
            <p data-i18n="support.ieee_text">The IEEE Standard for Sanitizing Storage: interface-specific sanitization methods for modern storage devices.</p>
            <a href="https://standards.ieee.org/ieee/2883/10277/" target="_blank" rel="noopener noreferrer" data-i18n="support.view_docs">View Documentation →</a>
          </div>
          <div class="support-card">
            <div data-i18n="support.desk_title" class="support-title">🎧 Enterprise Support Desk</div>
            <p data-i18n="support.desk_text">Questions about deployments, certificates or compliance audits? Our security engineers answer by e-mail.</p>
            <a href="mailto:support@vorntech.example">support@vorntech.example →</a>
          </div>
          <div class="support-card">
            <div data-i18n="support.site_title" class="support-title">🌐 VornTech Website</div>
            <p data-i18n="support.site_text">Release notes, documentation and licensing for Vorn Shredder.</p>
            <a href="https://www.vorntech.example" target="_blank" rel="noopener noreferrer">www.vorntech.example →</a>
          </div>
        </div>
      </div>
    </div>
    <div class="modal-footer">
      <span class="settings-feedback" id="settings-feedback"></span>
      <span class="spacer"></span>
      <button type="button" class="btn btn-secondary" data-action="closeModal" data-arg="modal-settings" data-i18n="common.cancel">Cancel</button>
      <button type="button" class="btn btn-primary" id="btn-save-settings" data-action="saveSettingsForm" data-i18n="settings.save">💾 Save Settings</button>
    </div>
  </div>
</div>
`;
