// The file dialogs: the company database's, and an ending's.
#include "app/file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTreeView>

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

// "*.*" means every file, names without an extension too; Qt reads it as
// names with a dot, so the dialog's own filter is lifted once it has applied it.
void ListEveryFileUnder(QFileDialog& dialog, const QString& allFiles) {
  const auto lift = [&dialog, allFiles](const QString& filter) {
    if (filter != allFiles) return;
    if (auto* model = dialog.findChild<QFileSystemModel*>()) model->setNameFilters({});
  };
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, lift);
}

// The detail view's size, type and date columns take the width of what they
// show, so that nothing there is cut short; the name takes the rest.
void FitColumnsToTheirContent(QFileDialog& dialog) {
  auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!details) return;
  QHeaderView* header = details->header();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(QHeaderView::ResizeToContents);
  header->setSectionResizeMode(0, QHeaderView::Stretch);
}

// The chosen file of a dialog as set up, or of the hook in its place.
std::optional<QString> Answer(QFileDialog& dialog) {
  if (Hook()) return Hook()(dialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().constFirst();
}

}  // namespace

void SetUpDatabaseFileDialog(QFileDialog& dialog) {
  const QStringList filters = {QStringLiteral("All Files (*.*)"), QStringLiteral("DataBase Files (*.MDB)")};
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setWindowTitle(QStringLiteral("Upgrade Database"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
  dialog.setNameFilters(filters);
  dialog.selectNameFilter(filters[1]);
  ListEveryFileUnder(dialog, filters[0]);
  FitColumnsToTheirContent(dialog);
  dialog.setDirectory(InitialFolder());
}

std::optional<QString> AskForDatabaseFile(QWidget* parent) {
  QFileDialog dialog(parent);
  SetUpDatabaseFileDialog(dialog);
  return Answer(dialog);
}

std::optional<QString> AskForEndingFile(QWidget* parent, const QString& proposed) {
  QFileDialog dialog(parent);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setWindowTitle(QStringLiteral("Save the Ending"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters({QStringLiteral("Text Files (*.txt)"), QStringLiteral("All Files (*)")});
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  FitColumnsToTheirContent(dialog);
  const QFileInfo file(proposed);
  dialog.setDirectory(file.absolutePath());
  dialog.selectFile(file.fileName());
  return Answer(dialog);
}

void SetFileDialogHook(FileDialogHook hook) { Hook() = std::move(hook); }

}  // namespace vx::app
