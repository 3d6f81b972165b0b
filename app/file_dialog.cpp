// The open-file dialog for the company database.
#include "app/file_dialog.h"

#include <QDir>
#include <QFileDialog>

namespace vx::app {
namespace {

FileDialogHook& Hook() {
  static FileDialogHook hook;
  return hook;
}

// "Data" is relative to the working directory; where it is missing the
// dialog starts in the working directory itself.
QString InitialFolder() {
  const QDir current = QDir::current();
  return current.exists(QStringLiteral("Data")) ? current.absoluteFilePath(QStringLiteral("Data"))
                                                 : current.absolutePath();
}

}  // namespace

void SetUpDatabaseFileDialog(QFileDialog& dialog) {
  const QStringList filters = {QStringLiteral("All Files (*.*)"),
                               QStringLiteral("DataBase Files (*.MDB)")};
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setWindowTitle(QStringLiteral("Upgrade Database"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
  dialog.setNameFilters(filters);
  dialog.selectNameFilter(filters[1]);
  dialog.setDirectory(InitialFolder());
}

std::optional<QString> AskForDatabaseFile(QWidget* parent) {
  QFileDialog dialog(parent);
  SetUpDatabaseFileDialog(dialog);
  if (Hook()) return Hook()(dialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().constFirst();
}

void SetFileDialogHook(FileDialogHook hook) { Hook() = std::move(hook); }

}  // namespace vx::app
