// GtkFileChooserNative on the main thread, answered through a promise.
#include "gui/native_dialogs.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <utility>

#include "util/utf8_text.hpp"

namespace vorn::gui {

enum class DialogKind { kOpenFiles, kOpenFolders, kSave };

struct DialogRequest {
  DialogKind kind = DialogKind::kOpenFiles;
  std::string default_name;
  SaveFilter filter;
  std::promise<Result<DialogChoice>> promise;
  std::atomic<bool> is_answered{false};

  // The first answer wins: the dialog's response or a shut-down, whichever comes first.
  void answer(Result<DialogChoice> result) {
    if (!is_answered.exchange(true)) promise.set_value(std::move(result));
  }
};

namespace {

constexpr const char* kClosing = "The desktop window is closing; the dialog was not shown.";

using RequestHandle = std::shared_ptr<DialogRequest>;

void delete_handle(gpointer data, GClosure*) { delete static_cast<RequestHandle*>(data); }
void delete_handle_plain(gpointer data) { delete static_cast<RequestHandle*>(data); }

DialogChoice chosen_paths(GtkFileChooser* chooser) {
  DialogChoice choice;
  choice.cancelled = false;
  GSList* files = gtk_file_chooser_get_files(chooser);
  for (GSList* item = files; item != nullptr; item = item->next) {
    // Only local files can be shredded; a remote location has no path.
    // A name that is not valid UTF-8 is left out: a lossy text would name another file.
    if (char* path = g_file_get_path(G_FILE(item->data))) {
      if (is_valid_utf8(path)) choice.paths.push_back(path);
      g_free(path);
    }
  }
  g_slist_free_full(files, g_object_unref);
  if (choice.paths.empty()) choice.cancelled = true;
  return choice;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  const RequestHandle& request = *static_cast<RequestHandle*>(data);
  // Escape, the Cancel button and closing the dialog all count as a cancel.
  if (response == GTK_RESPONSE_ACCEPT) {
    request->answer(chosen_paths(GTK_FILE_CHOOSER(dialog)));
  } else {
    request->answer(DialogChoice{});
  }
  g_object_unref(dialog);  // also releases the handle held by this signal
}

GtkFileChooserNative* make_dialog(const DialogRequest& request) {
  switch (request.kind) {
    case DialogKind::kOpenFiles: {
      GtkFileChooserNative* dialog =
          gtk_file_chooser_native_new("Open", nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
      gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), TRUE);
      return dialog;
    }
    case DialogKind::kOpenFolders: {
      // The folder mode's default button reads "Open", which would enter the folder.
      GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
          "Select Folder", nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select", nullptr);
      gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), TRUE);
      return dialog;
    }
    case DialogKind::kSave: {
      GtkFileChooserNative* dialog =
          gtk_file_chooser_native_new("Save As", nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
      GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, request.filter.name.c_str());
      gtk_file_filter_add_pattern(filter, request.filter.pattern.c_str());
      gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
      gtk_file_chooser_set_current_name(chooser, request.default_name.c_str());
      return dialog;
    }
  }
  return nullptr;
}

// Runs on the GTK main thread.
gboolean show_dialog(gpointer data) {
  const RequestHandle& request = *static_cast<RequestHandle*>(data);
  if (request->is_answered) return G_SOURCE_REMOVE;  // answered by a shut-down meanwhile
  GtkFileChooserNative* dialog = make_dialog(*request);
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_response), new RequestHandle(request), delete_handle,
                        GConnectFlags(0));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  return G_SOURCE_REMOVE;
}

}  // namespace

NativeDialogs::~NativeDialogs() { shut_down(); }

Result<DialogChoice> NativeDialogs::pick_paths(bool folders) {
  auto request = std::make_shared<DialogRequest>();
  request->kind = folders ? DialogKind::kOpenFolders : DialogKind::kOpenFiles;
  return run_on_main_thread(std::move(request));
}

Result<DialogChoice> NativeDialogs::choose_save_path(const std::string& default_name, const SaveFilter& filter) {
  auto request = std::make_shared<DialogRequest>();
  request->kind = DialogKind::kSave;
  request->default_name = default_name;
  request->filter = filter;
  return run_on_main_thread(std::move(request));
}

void NativeDialogs::shut_down() {
  std::vector<RequestHandle> waiting;
  {
    std::lock_guard guard(lock_);
    is_shut_down_ = true;
    waiting.swap(pending_);
  }
  for (const RequestHandle& request : waiting) request->answer(Status::error(Status::Kind::kCancelled, kClosing));
}

Result<DialogChoice> NativeDialogs::run_on_main_thread(RequestHandle request) {
  std::future<Result<DialogChoice>> answer = request->promise.get_future();
  {
    std::lock_guard guard(lock_);
    if (is_shut_down_) return Status::error(Status::Kind::kCancelled, kClosing);
    pending_.push_back(request);
  }
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, show_dialog, new RequestHandle(request),
                             delete_handle_plain);
  Result<DialogChoice> result = answer.get();
  std::lock_guard guard(lock_);
  pending_.erase(std::remove(pending_.begin(), pending_.end(), request), pending_.end());
  return result;
}

}  // namespace vorn::gui
