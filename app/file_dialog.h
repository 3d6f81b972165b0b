// The open-file dialog that asks for the company database.
//
// It offers "All Files (*.*)" and "DataBase Files (*.MDB)", the second
// preselected, titled "Upgrade Database", starting in the folder "Data" of
// the working directory. Qt's own dialog is used, never the desktop's, so the
// filter matches ".mdb" in any case everywhere. Tests replace the showing of
// the dialog: a hook receives the dialog as set up and answers in its place.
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

using FileDialogHook = std::function<std::optional<QString>(QFileDialog&)>;
// Test seam: while set, the hook answers instead of the shown dialog.
void SetFileDialogHook(FileDialogHook hook);

}  // namespace vx::app
