// The file dialogs: the open-file dialog that asks for the company database,
// and the save-file dialog that keeps an ending in a text file.
//
// The first offers "All Files (*.*)" and "DataBase Files (*.MDB)", the second
// preselected, titled "Upgrade Database", starting in the folder "Data" of
// the working directory. Qt's own dialog is used, never the desktop's, so the
// filter matches ".mdb" in any case everywhere. Tests replace the showing of
// a dialog: a hook receives the dialog as set up and answers in its place.
#pragma once

#include <QString>

#include <functional>
#include <optional>

class QFileDialog;
class QWidget;

namespace vx::app {

// The chosen file, or nothing when the operator cancelled.
std::optional<QString> AskForDatabaseFile(QWidget* parent);

// Sets up `dialog` as AskForDatabaseFile shows it.
void SetUpDatabaseFileDialog(QFileDialog& dialog);

// The file to save an ending in, `proposed` offered first (Qt's own dialog,
// titled "Save the Ending", asking before it replaces a file), or nothing
// when the operator cancelled.
std::optional<QString> AskForEndingFile(QWidget* parent, const QString& proposed);

using FileDialogHook = std::function<std::optional<QString>(QFileDialog&)>;
// Test seam: while set, the hook answers instead of the shown dialog, the
// open-file and the save-file dialog alike.
void SetFileDialogHook(FileDialogHook hook);

}  // namespace vx::app
