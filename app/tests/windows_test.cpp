// The windows as laid out: captions, client sizes, controls and their texts,
// the colours where blue and red could be swapped, the one-instance rule, the
// version list's click, and the file dialog as the start window sets it up.
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSet>
#include <QTreeView>

#include "app/help_form.h"
#include "app/help_menu.h"
#include "app/init_vx.h"
#include "app/start_vx.h"
#include "app/tests/app_test_support.h"
#include "app/version_form.h"

inline void PrintTo(const QFont& font, std::ostream* out) { *out << font.toString().toStdString(); }

namespace vx::app::testing {
namespace {

struct WindowLayout {
  const char* name;
  std::function<Form&()> create;
  QString caption;
  QSize client;          // pixels
  QStringList controls;  // in stored order
  QStringList menus;
};

void PrintTo(const WindowLayout& layout, std::ostream* out) { *out << layout.name; }

const WindowLayout kLayouts[] = {
    {"StartVx",
     []() -> Form& { return StartVx::Instance(); },
     "Vantorix Ver 8 ++",
     {299, 230},
     {"Pic_ApplicationIcon", "cmdOk", "Label6", "Label1", "Lbl_RoruVidez", "Label5", "Label3", "Label2",
      "Label4"},
     {"&Exit", "&Help"}},
    {"InitVX",
     []() -> Form& { return InitVX::Instance(); },
     "Vantorix / Upgrade Database",
     {338, 144},
     {"BTN_OK", "Label1", "LAB_2", "LAB_1"},
     {"&Exit", "&Help"}},
    {"Version", []() -> Form& { return Version::Instance(); }, "Version", {234, 170}, {"List1"}, {}},
    {"Help",
     []() -> Form& { return Help::Instance(); },
     "Help",
     {462, 287},
     {"Command1", "HelpLabel", "lblSearch"},
     {"&Exit"}},
    {"HelpMenu",
     []() -> Form& { return HelpMenu::Instance(); },
     "Video Help Menu",
     {400, 194},
     {"cmdCancel", "Label3", "Label2", "Label1", "lblUsingTheDemoDatabase"},
     {"&Exit"}},
};

QStringList ControlNames(const QWidget& client) {
  QStringList names;
  for (const QObject* child : client.children())
    if (child->isWidgetType()) names << child->objectName();
  return names;
}

QStringList MenuTexts(const Form& window) {
  QStringList texts;
  if (const auto* bar = window.findChild<QMenuBar*>())
    for (const QAction* action : bar->actions()) texts << action->text();
  return texts;
}

class WindowLayoutTest : public AppTest, public ::testing::WithParamInterface<WindowLayout> {};

TEST_P(WindowLayoutTest, HasItsCaptionClientSizeControlsAndMenus) {
  const WindowLayout& layout = GetParam();
  Form& window = layout.create();
  window.show();
  EXPECT_EQ(window.objectName(), layout.name);
  EXPECT_EQ(window.windowTitle(), layout.caption);
  EXPECT_EQ(window.client()->size(), layout.client);
  EXPECT_EQ(ControlNames(*window.client()), layout.controls);
  EXPECT_EQ(MenuTexts(window), layout.menus);

  // The menu bar sits above the client area and takes nothing from it.
  const auto* bar = window.findChild<QMenuBar*>();
  const int barHeight = bar ? bar->height() : 0;
  EXPECT_EQ(window.client()->pos(), QPoint(0, barHeight));
  EXPECT_EQ(window.size(), layout.client + QSize(0, barHeight));
  if (bar) {
    EXPECT_EQ(bar->width(), layout.client.width());
    EXPECT_GE(barHeight, bar->sizeHint().height());
  }
}

// Whatever font a window's layout names, its menu bar has the desktop's menu
// font, so the bars of all windows look alike and are equally tall.
TEST_F(AppTest, MenuBarsShareTheDesktopMenuFont) {
  const QFont menuFont = QApplication::font("QMenuBar");
  QSet<int> heights;
  for (const WindowLayout& layout : kLayouts) {
    Form& window = layout.create();
    window.show();
    const auto* bar = window.findChild<QMenuBar*>();
    if (layout.menus.isEmpty()) {
      EXPECT_EQ(bar, nullptr) << layout.name;
      continue;
    }
    ASSERT_NE(bar, nullptr) << layout.name;
    EXPECT_EQ(bar->font(), menuFont) << layout.name;
    EXPECT_NE(window.client()->font(), menuFont) << layout.name;  // the layout's own font stays below
    heights << bar->height();
  }
  EXPECT_EQ(heights.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowLayoutTest, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<WindowLayout>& info) { return info.param.name; });

QString TextOf(const QWidget& window, const char* control) {
  const QWidget* widget = window.findChild<QWidget*>(QString::fromLatin1(control));
  if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  if (const auto* edit = qobject_cast<const QPlainTextEdit*>(widget)) return edit->toPlainText();
  return QStringLiteral("<no such control>");
}

TEST_F(AppTest, ControlsCarryTheirTexts) {
  using Texts = std::vector<std::pair<const char*, QString>>;
  const std::pair<std::function<Form&()>, Texts> expected[] = {
      {[]() -> Form& { return StartVx::Instance(); },
       {{"cmdOk", "OK"},
        {"Lbl_RoruVidez", "Vantorix Upgrade"},
        {"Label1", "Marlowby"},
        {"Label2", "Marlowby"},
        {"Label3", "Ver 8 ++"},
        {"Label4", "By"}}},
      {[]() -> Form& { return InitVX::Instance(); },
       {{"BTN_OK", "Upgrade Database"},
        {"Label1", "Version 8 ++"},
        {"LAB_2", "Vantorix  Upgrade"},
        {"LAB_1", "Marlowby"}}},
      {[]() -> Form& { return Help::Instance(); },
       {{"Command1", "youtube Video Help"},
        {"HelpLabel", "Text1"},
        {"lblSearch", "Search youtube for other Videos"}}},
      {[]() -> Form& { return HelpMenu::Instance(); },
       {{"cmdCancel", "Cancel"},
        {"lblUsingTheDemoDatabase", "1. Using the Demo Database"},
        {"Label1", "2. Motor Mechanic Easy Invoicing"},
        {"Label2", "3. Motor Mechanic Invoice"},
        {"Label3", "4. The Purchases Cash Book"}}},
  };
  for (const auto& [window, texts] : expected)
    for (const auto& [control, text] : texts) EXPECT_EQ(TextOf(window(), control), text) << control;
}

// The layouts write colours as blue, green, red; a swap shows here.
TEST_F(AppTest, ColoursAreReadBlueGreenRed) {
  const auto background = [](const QWidget& window, const char* control) {
    return window.findChild<QWidget*>(QString::fromLatin1(control))->palette().color(QPalette::Window).name();
  };
  InitVX& initVx = InitVX::Instance();
  EXPECT_EQ(initVx.client()->palette().color(QPalette::Window).name(), "#80ffff");
  EXPECT_EQ(background(initVx, "LAB_2"), "#ffff80");
  EXPECT_EQ(background(initVx, "LAB_1"), "#ffffe0");
  StartVx& start = StartVx::Instance();
  EXPECT_EQ(background(start, "Label2"), "#ffffe0");
  EXPECT_EQ(start.findChild<QLabel*>("Label6")->palette().color(QPalette::WindowText).name(), "#0000ff");
}

TEST_F(AppTest, AWindowExistsOnceAndIsMadeAnewAfterClosing) {
  Version& first = Version::Instance();
  EXPECT_EQ(&Version::Instance(), &first);
  first.show();
  first.close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Version::Existing(), nullptr);

  auto* list = Version::Instance().findChild<QListWidget*>("List1");
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ(list->item(0)->text(), "From any Version");
}

TEST_F(AppTest, TheVersionIsTakenOnAClickNotOnFocus) {
  Version& version = Version::Instance();
  version.show();
  QApplication::setActiveWindow(&version);
  auto* list = version.findChild<QListWidget*>("List1");
  list->setFocus(Qt::TabFocusReason);
  QTest::keyClick(list, Qt::Key_Down);
  QCoreApplication::processEvents();
  EXPECT_TRUE(SelectedVersion().isEmpty());
  ASSERT_NE(Version::Existing(), nullptr);

  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(SelectedVersion(), "From any Version");
  EXPECT_EQ(Version::Existing(), nullptr);
}

// The entry shows neither current nor selected until the operator acts, and
// each way of choosing it takes it.
TEST_F(AppTest, TheVersionEntryShowsUnchosenUntilClickedOrEntered) {
  const std::pair<const char*, std::function<void(QListWidget&)>> ways[] = {
      {"click",
       [](QListWidget& list) {
         QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(0)).center());
       }},
      {"Enter", [](QListWidget& list) { QTest::keyClick(&list, Qt::Key_Enter); }},
      {"Return", [](QListWidget& list) { QTest::keyClick(&list, Qt::Key_Return); }},
      {"Down, then Return",
       [](QListWidget& list) {
         QTest::keyClick(&list, Qt::Key_Down);
         EXPECT_TRUE(SelectedVersion().isEmpty());
         QTest::keyClick(&list, Qt::Key_Return);
       }},
  };
  for (const auto& [way, take] : ways) {
    SCOPED_TRACE(way);
    ResetDriverState();
    Version& version = Version::Instance();
    version.show();
    QApplication::setActiveWindow(&version);
    auto* list = version.findChild<QListWidget*>("List1");
    ASSERT_TRUE(QTest::qWaitForWindowActive(&version));
    ASSERT_TRUE(list->hasFocus());
    EXPECT_EQ(list->currentItem(), nullptr);
    EXPECT_TRUE(list->selectedItems().isEmpty());

    take(*list);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(SelectedVersion(), "From any Version");
    EXPECT_EQ(Version::Existing(), nullptr);
  }
}

// Sets up `dialog` as the start window does when started in `folder`.
void SetUpFrom(QFileDialog& dialog, const QString& folder) {
  const QString previous = QDir::currentPath();
  QDir::setCurrent(folder);
  SetUpDatabaseFileDialog(dialog);
  QDir::setCurrent(previous);
}

TEST_F(AppTest, TheFileDialogOffersDatabaseFilesFromTheDataFolder) {
  ASSERT_TRUE(QDir(Path("")).mkdir("Data"));
  QFileDialog dialog;
  SetUpFrom(dialog, Path(""));

  EXPECT_EQ(dialog.windowTitle(), "Upgrade Database");
  EXPECT_EQ(dialog.nameFilters(), QStringList({"All Files (*.*)", "DataBase Files (*.MDB)"}));
  EXPECT_EQ(dialog.selectedNameFilter(), "DataBase Files (*.MDB)");
  EXPECT_EQ(QDir(dialog.directory()).canonicalPath(), QDir(Path("Data")).canonicalPath());
  EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
  EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
}

// What the dialog lists under each filter, read from its own view: the
// preselected one first, then "All Files" chosen in its list as an operator would.
TEST_F(AppTest, TheFiltersListDatabaseFilesInAnyCaseThenEveryFile) {
  QDir data(Path(""));
  ASSERT_TRUE(data.mkdir("Data") && data.cd("Data"));
  for (const char* name : {"lower.mdb", "UPPER.MDB", "Mixed.Mdb", "notes.txt", "README"})
    QFile(data.filePath(name)).open(QIODevice::WriteOnly);
  QFileDialog dialog;
  SetUpFrom(dialog, Path(""));
  dialog.show();

  auto* view = dialog.findChild<QListView*>("listView");
  auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
  ASSERT_NE(view, nullptr);
  ASSERT_NE(types, nullptr);
  const auto listed = [&] {
    QStringList names;
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row)
      names << view->model()->index(row, 0, root).data().toString();
    names.sort(Qt::CaseInsensitive);
    return names;
  };
  const QStringList databases = {"lower.mdb", "Mixed.Mdb", "UPPER.MDB"};
  EXPECT_TRUE(QTest::qWaitFor([&] { return listed() == databases; })) << listed().join(", ").toStdString();

  types->setFocus();
  QTest::keyClick(types, Qt::Key_Up);
  ASSERT_EQ(types->currentText(), "All Files (*.*)");
  const QStringList everything = {"lower.mdb", "Mixed.Mdb", "notes.txt", "README", "UPPER.MDB"};
  EXPECT_TRUE(QTest::qWaitFor([&] { return listed() == everything; })) << listed().join(", ").toStdString();
  dialog.close();
}

// In the detail view every column is as wide as what it shows: a size, a
// type and a date that are cut short look like the wrong file.
TEST_F(AppTest, TheFileDialogColumnsFitWhatTheyShow) {
  QDir data(Path(""));
  ASSERT_TRUE(data.mkdir("Data") && data.cd("Data"));
  for (const char* name : {"Demo Company.mdb", "Older Company.mdb"}) {
    QFile file(data.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(86000, 'x'));  // shown as "83.98 KiB"
  }
  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  auto* details = dialog.findChild<QTreeView*>("treeView");
  ASSERT_NE(details, nullptr);
  QHeaderView* header = details->header();
  // Narrow columns, as Qt's defaults or an earlier session may leave them.
  header->setSectionResizeMode(QHeaderView::Interactive);
  for (int column = 0; column < header->count(); ++column) header->resizeSection(column, 30);

  SetUpFrom(dialog, Path(""));
  dialog.setViewMode(QFileDialog::Detail);
  dialog.show();
  QAbstractItemView* view = details;  // sizeHintForColumn is public here
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) == 2; }));
  for (int column = 0; column < header->count(); ++column) {
    SCOPED_TRACE(header->model()->headerData(column, Qt::Horizontal).toString().toStdString());
    ASSERT_FALSE(header->isSectionHidden(column));
    EXPECT_TRUE(QTest::qWaitFor([&] {
      return header->sectionSize(column) >= view->sizeHintForColumn(column);
    })) << header->sectionSize(column)
        << " < " << view->sizeHintForColumn(column);
  }
  dialog.close();
}

}  // namespace
}  // namespace vx::app::testing
