/*
 * Builds the main window in code and turns its menu items, tool buttons and timer into commands.
 * Nearly every user action ends in a member function that returns a Status, which connectCommand
 * or runCommand receives together with the dialogs. The real work is passed on to the project
 * commands, the two campaign panels and the game functions. The project commands work back on this
 * window through its ProjectHost functions, which keep much of the project's state in the enabled
 * flags of buttons and menu items. The other forms are fetched from AppWindows at the moment of
 * use.
 */
#include "app/rv2form.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/app_windows.h"
#include "app/quitdialogform.h"
#include "campaign/battle_panel.h"
#include "campaign/battlefs_panel.h"
#include "campaign/map_open_dialog.h"
#include "core/paths.h"
#include "game/game_commands.h"
#include "platform/system_filesystem.h"
#include "project/newform.h"
#include "project/project_commands.h"
#include "settings/rv2sets.h"
#include "settings/viewform.h"
#include "ui/command.h"
#include "ui/forms.h"
#include "ui/help_page.h"

namespace {

const QString kApplicationTitle = QStringLiteral("Ravelin 2");
// The area below the menu bar. The constructor adds the menu bar's own height to it.
constexpr QSize kClientSize(459, 388);
constexpr int kToolBarHeight = 41;
constexpr int kHintBarHeight = 32;
constexpr QSize kToolButtonSize(32, 31);
constexpr QSize kToolImageSize(25, 25);
constexpr int kToolButtonTop = 2;
constexpr int kAutosaveTickMilliseconds = 1000;

// A caption shows "[*]" only when it is written twice; a file name is shown as it is.
QString literalCaption(QString text) {
    // For example, a file called a[*].x gives a[*][*].x here, which Qt shows as a[*].x. Left
    // single, the mark would be taken as the place for the modified sign and vanish from the
    // title.
    return text.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

// Draws a sunken line two pixels high across the whole client width. Its geometry is set once,
// which is enough because the window has a fixed size.
QFrame* addEdgeLine(QWidget* parent, int top) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(0, top, kClientSize.width(), 2);
    return line;
}

}  // namespace

// The order of the steps matters: the bars exist before they enter the layout and before the
// pop-up connects to them, and the project commands exist before the timer that calls them starts.
// The constructor itself calls nothing on `windows`, it only keeps the reference.
Trv2Form::Trv2Form(rv2::SettingsStore& store, Dialogs& dialogs, const AppWindows& windows)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowCloseButtonHint),
      store_(store),
      dialogs_(dialogs),
      windows_(windows) {
    setObjectName(QStringLiteral("rv2Form"));
    setWindowTitle(kApplicationTitle);
    setFont(formFont());

    auto* client = new QWidget(this);
    client->setFixedSize(kClientSize);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(client);

    createToolBar();
    createHintBar();
    layout->addWidget(ToolBar_);
    layout->addWidget(tipsPanel_);
    // The campaign panels fill the rest of the client area.
    mapOpenDialog_ = std::make_unique<MapOpenDialog>(dialogs_);
    // Lets the panels run their own handlers through the same runCommand and dialogs as this
    // window's commands.
    const auto runPanelCommand = [this](const std::function<rv2::Status()>& handler) {
        runCommand(dialogs_, handler);
    };
    // The project path is passed as a function, not as a value, so a panel that calls it gets the
    // path of that moment and not the empty one from start-up.
    const PanelServices services{rv2::systemFileSystem(), dialogs_, *mapOpenDialog_,
                                 [this] { return projectPath(); }, runPanelCommand};
    battlePanel_ = new BattlePanel(services, client, [this] { return tbEditTSClick(); });
    battlefsPanel_ = new BattleFsPanel(services, client, [this] { return tbEditFSClick(); });
    layout->addWidget(battlePanel_, 1);
    layout->addWidget(battlefsPanel_, 1);
    // Has stretch 0 against the panels' 1, so a visible panel gets the spare height. With both
    // panels hidden, this takes it instead and keeps the bars at the top.
    layout->addStretch();
    createMainMenu();
    createViewPopup();

    projectCommands_ = new ProjectCommands(*this, dialogs_, store_, rv2::systemFileSystem(),
                                           QCoreApplication::applicationFilePath(), this);
    autosaveTimer_ = new QTimer(this);
    autosaveTimer_->setObjectName(QStringLiteral("autosaveTimer"));
    // The timer ticks once a second from start-up on, whether or not a project is open. The
    // project commands can also reach it through autosaveTimer().
    autosaveTimer_->setInterval(kAutosaveTickMilliseconds);
    connectCommand(autosaveTimer_, &QTimer::timeout, dialogs_,
                   [this] { return autosaveTimerTimer(); });
    autosaveTimer_->start();

    // Runs after createMainMenu, because the height hint depends on the menus in the bar. With a
    // menu bar of 22 pixels the window would be 22 + 388 = 410 high, leaving the client area its
    // full size.
    setFixedSize(kClientSize.width(), menuBar()->sizeHint().height() + kClientSize.height());
    centreOnScreen(this);
}

// Defined here and not in the header, where MapOpenDialog is only declared: destroying the
// unique_ptr needs the complete type.
Trv2Form::~Trv2Form() = default;

void Trv2Form::createToolBar() {
    ToolBar_ = new QToolBar(this);
    ToolBar_->setObjectName(QStringLiteral("ToolBar"));
    ToolBar_->setMovable(false);
    ToolBar_->setFixedHeight(kToolBarHeight);
    // Makes a right click emit customContextMenuRequested, which createViewPopup connects to the
    // pop-up, instead of opening Qt's own menu.
    ToolBar_->setContextMenuPolicy(Qt::CustomContextMenu);
    addEdgeLine(ToolBar_, 0);
    // The line is two pixels high, so in a bar of 41 it starts at 39 and covers the last two rows.
    addEdgeLine(ToolBar_, kToolBarHeight - 2);

    // The gaps between the groups are empty: buttons sit at fixed places.
    addToolButton("newProj", QStringLiteral("new-project"),
                  QStringLiteral("Create new scenario file"), 8, &Trv2Form::newProjClick);
    // Buttons are 32 wide, so 56 and 88 put the two edit buttons side by side, as 137 and 169 do
    // for the next pair. The first button ends at 8 + 32 = 40, which leaves a gap of 16 before
    // this one.
    tbEditTS_ =
        addToolButton("tbEditTS", QStringLiteral("edit-ts"),
                      QStringLiteral("Edit Tiberian Sun scenario files (battle.ini/mission.ini)"),
                      56, &Trv2Form::tbEditTSClick);
    tbEditFS_ =
        addToolButton("tbEditFS", QStringLiteral("edit-fs"),
                      QStringLiteral("Edit Firestorm scenario files (battlefs.ini/mission1.ini)"),
                      88, &Trv2Form::tbEditFSClick);
    tbApplyChanges_ = addToolButton("tbApplyChanges", QStringLiteral("apply"),
                                    QStringLiteral("Apply changes to Tiberian Sun"), 137,
                                    &Trv2Form::tbApplyChangesClick);
    tbRemoveChanges_ =
        addToolButton("tbRemoveChanges", QStringLiteral("remove"), QStringLiteral("Remove changes"),
                      169, &Trv2Form::tbRemoveChangesClick);
    // Only newProj works from the start. The edit buttons are switched by setEditorEnabled, the
    // other two by enableApplyAndRemove.
    for (QToolButton* button : {tbEditTS_, tbEditFS_, tbApplyChanges_, tbRemoveChanges_}) {
        button->setEnabled(false);
    }
}

// Makes a child of the tool bar placed by geometry, not added through the bar's layout, so `left`
// is its exact x position. `image` names a pair of resources, one plain and one ending in
// -disabled; the icon picks between them by the button's state. A click calls `handler` on this
// window.
QToolButton* Trv2Form::addToolButton(const char* name, const QString& image, const QString& hint,
                                     int left, rv2::Status (Trv2Form::*handler)()) {
    QIcon icon;
    const QString prefix = QStringLiteral(":/icons/") + image;
    icon.addPixmap(svgPixmap(prefix + QStringLiteral(".svg"), kToolImageSize, this), QIcon::Normal);
    icon.addPixmap(svgPixmap(prefix + QStringLiteral("-disabled.svg"), kToolImageSize, this),
                   QIcon::Disabled);

    auto* button = new QToolButton(ToolBar_);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(QRect(QPoint(left, kToolButtonTop), kToolButtonSize));
    button->setIcon(icon);
    button->setIconSize(kToolImageSize);
    button->setAutoRaise(true);
    // A click leaves the keyboard focus where it was, for instance in a panel's field.
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(hint);
    connectCommand(button, &QToolButton::clicked, dialogs_,
                   [this, handler] { return (this->*handler)(); });
    return button;
}

void Trv2Form::createHintBar() {
    tipsPanel_ = new QFrame(this);
    tipsPanel_->setObjectName(QStringLiteral("tipsPanel"));
    tipsPanel_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Starts hidden, in step with the unchecked Hinttoolbar1_ item. Opening a panel, a stored flag
    // or the pop-up shows it.
    tipsPanel_->hide();

    auto* hint = new QLabel(QStringLiteral("Hint:"), tipsPanel_);
    hint->setObjectName(QStringLiteral("Label6"));
    hint->move(8, 0);
    auto* tip = new QLabel(QStringLiteral("To create new campaign, type campaign name in combo "
                                          "field, select options and click save."),
                           tipsPanel_);
    tip->setObjectName(QStringLiteral("Label7"));
    // One line in the bar's 32 pixels: a face wider than Tahoma gets a smaller
    // size, down to a floor, and below that the tip is elided.
    constexpr int kTipWidth = 437;
    constexpr int kSmallestTipPixels = 9;
    // Measured with the label's own font. If that font were set in points, pixelSize() would be -1
    // and the loop below would not run.
    QFont font = tip->font();
    // Goes down one pixel at a time. A font of 11 that never fits is measured at 11 and at 10,
    // then 9 is taken without measuring and left to the eliding below.
    while (font.pixelSize() > kSmallestTipPixels &&
           QFontMetrics(font).horizontalAdvance(tip->text()) > kTipWidth) {
        font.setPixelSize(font.pixelSize() - 1);
    }
    tip->setFont(font);
    // Returns the text unchanged when it fits, so this needs no check of its own.
    tip->setText(QFontMetrics(font).elidedText(tip->text(), Qt::ElideRight, kTipWidth));
    // Ends at 8 + 437 = 445, inside the width of 459, and at 16 + 16 = 32, the bottom of the bar.
    tip->setGeometry(8, 16, kTipWidth, kHintBarHeight - 16);
    tipsPanel_->setFixedHeight(kHintBarHeight);
}

// Connects a menu item to a member function in the same way as addToolButton does for a button.
// The returned action needs keeping only where its enabled state changes later. An empty
// `shortcut` gives the item none.
QAction* Trv2Form::addMenuItem(QMenu* menu, const char* name, const QString& caption,
                               const QKeySequence& shortcut, rv2::Status (Trv2Form::*handler)()) {
    QAction* item = menu->addAction(caption);
    item->setObjectName(QString::fromLatin1(name));
    item->setShortcut(shortcut);
    connectCommand(item, &QAction::triggered, dialogs_,
                   [this, handler] { return (this->*handler)(); });
    return item;
}

// Fills the menu bar. Only Save as and Close are kept in members, because setSaveAsAndCloseEnabled
// switches them and closeProjectEnabled reads the latter.
void Trv2Form::createMainMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    const auto addMenu = [bar](const char* name, const QString& caption) {
        QMenu* menu = bar->addMenu(caption);
        menu->setObjectName(QString::fromLatin1(name));
        // A menu opens as a window of its own, which does not inherit the form's font.
        menu->setFont(formFont());
        return menu;
    };
    const auto addSeparator = [](QMenu* menu, const char* name) {
        menu->addSeparator()->setObjectName(QString::fromLatin1(name));
    };
    const QKeySequence none;

    QMenu* file = addMenu("File1", QStringLiteral("&File"));
    addMenuItem(file, "Createnewscenariofile1", QStringLiteral("Create new scenario project..."),
                QKeySequence(Qt::CTRL | Qt::Key_N), &Trv2Form::Createnewscenariofile1Click);
    addSeparator(file, "N1");
    Saveprojectas1_ =
        addMenuItem(file, "Saveprojectas1", QStringLiteral("Save project as..."),
                    QKeySequence(Qt::CTRL | Qt::Key_S), &Trv2Form::Saveprojectas1Click);
    // Disabled until a project command calls setSaveAsAndCloseEnabled. A disabled action does not
    // react to its shortcut either, so Ctrl+S does nothing until then.
    Saveprojectas1_->setEnabled(false);
    addMenuItem(file, "Loadscenariofile1", QStringLiteral("Load project..."),
                QKeySequence(Qt::CTRL | Qt::Key_L), &Trv2Form::Loadscenariofile1Click);
    addSeparator(file, "N5");
    Closeproject1_ = addMenuItem(file, "Closeproject1", QStringLiteral("Close project"),
                                 QKeySequence(Qt::CTRL | Qt::Key_Q), &Trv2Form::Closeproject1Click);
    // This state doubles as the record of whether a project is open, so it must start out
    // disabled.
    Closeproject1_->setEnabled(false);
    addSeparator(file, "N2");
    addMenuItem(file, "Quit1", QStringLiteral("Quit"), none, &Trv2Form::Quit1Click);

    QMenu* action = addMenu("Action1", QStringLiteral("&Action"));
    // Unlike its tool button, this item is enabled even with no project open, as is Remove below.
    // The handlers therefore pass on closeProjectEnabled(), which tells the called functions
    // whether a project is open.
    addMenuItem(action, "ApplytoTiberianSun1", QStringLiteral("Apply changes to Tiberian Sun"),
                QKeySequence(Qt::SHIFT | Qt::Key_F5), &Trv2Form::ApplytoTiberianSun1Click);
    addMenuItem(action, "Removechanges1", QStringLiteral("Remove changes"),
                QKeySequence(Qt::SHIFT | Qt::Key_F6), &Trv2Form::Removechanges1Click);
    addSeparator(action, "N3");
    addMenuItem(action, "RunTiberianSun1", QStringLiteral("Run Tiberian Sun"), none,
                &Trv2Form::RunTiberianSun1Click);

    QMenu* settings = addMenu("Settings1", QStringLiteral("&Settings"));
    addMenuItem(settings, "Showsettingswindow1", QStringLiteral("Editor"), none,
                &Trv2Form::Showsettingswindow1Click);
    addMenuItem(settings, "Viewsettings1", QStringLiteral("View"), none,
                &Trv2Form::Viewsettings1Click);

    QMenu* help = addMenu("Help1", QStringLiteral("&Help"));
    addMenuItem(help, "Helptopics1", QStringLiteral("Help topics"), QKeySequence(Qt::Key_F1),
                &Trv2Form::Helptopics1Click);
    addSeparator(help, "N4");
    addMenuItem(help, "AboutRavelin21", QStringLiteral("About Ravelin 2"),
                QKeySequence(Qt::CTRL | Qt::Key_F1), &Trv2Form::AboutRavelin21Click);
}

// Builds the one pop-up that both bars share on a right click. The initial marks must match the
// bars as built: tool bar shown, hint bar hidden. It needs both bars to exist already, since it
// connects to them at the end.
void Trv2Form::createViewPopup() {
    ViewPopup_ = new QMenu(this);
    ViewPopup_->setObjectName(QStringLiteral("ViewPopup"));
    ViewPopup_->setFont(formFont());
    Quickruntoolbar1_ = ViewPopup_->addAction(QStringLiteral("Shortcut bar"));
    Quickruntoolbar1_->setObjectName(QStringLiteral("Quickruntoolbar1"));
    Quickruntoolbar1_->setCheckable(true);
    Quickruntoolbar1_->setChecked(true);
    connectViewPopupItem(Quickruntoolbar1_, &Trv2Form::Quickruntoolbar1Click);
    Hinttoolbar1_ = ViewPopup_->addAction(QStringLiteral("Hint bar"));
    Hinttoolbar1_->setObjectName(QStringLiteral("Hinttoolbar1"));
    Hinttoolbar1_->setCheckable(true);
    connectViewPopupItem(Hinttoolbar1_, &Trv2Form::Hinttoolbar1Click);

    // The casts give both pointers one type, without which the braced list would not compile.
    for (QWidget* bar : {static_cast<QWidget*>(ToolBar_), static_cast<QWidget*>(tipsPanel_)}) {
        connect(bar, &QWidget::customContextMenuRequested, this,
                [this, bar](const QPoint& pos) { ViewPopup_->popup(bar->mapToGlobal(pos)); });
    }
}

// Connects a pop-up item so that its handler finds the mark as it was before the click. With the
// bar shown and the mark on, Qt turns the mark off, this turns it on again, and toggleBar then
// reads "on" and wants "off". Without the step back, toggleBar would read "off" and leave the bar
// shown.
void Trv2Form::connectViewPopupItem(QAction* item, rv2::Status (Trv2Form::*handler)()) {
    connect(item, &QAction::triggered, this, [this, item, handler] {
        // A checkable item flips its own mark before this runs; the handler owns the mark.
        item->setChecked(!item->isChecked());
        runCommand(dialogs_, [this, handler] { return (this->*handler)(); });
    });
}

void Trv2Form::showProjectCaption(const QString& projectPath) {
    // An empty path stands for no project and brings back the plain title.
    if (projectPath.isEmpty()) {
        setWindowTitle(kApplicationTitle);
        return;
    }
    // The title shows just the file name, while projectPath_ keeps the full path.
    const std::string name = rv2::fileNamePart(projectPath.toStdString());
    setWindowTitle(kApplicationTitle + QStringLiteral(" - ") +
                   literalCaption(QString::fromStdString(name)));
}

void Trv2Form::applyStoredBars() {
    // With nothing stored yet, the bars stay as the constructor left them.
    if (!store_.keyExists()) {
        return;
    }
    store_.openExisting();
    // Sets mark and bar together so that they agree. setChecked does not emit triggered, so
    // toggleBar does not run and nothing is written back to the store.
    const auto apply = [this](std::string_view flag, QAction* item, QWidget* bar) {
        if (const rv2::Result<bool> wanted = store_.readFlag(flag)) {
            item->setChecked(*wanted);
            bar->setVisible(*wanted);
        }
    };
    apply(rv2::kShortcutBarValue, Quickruntoolbar1_, ToolBar_);
    apply(rv2::kHintBarValue, Hinttoolbar1_, tipsPanel_);
    // Ends the access begun by openExisting, also when neither flag could be read.
    store_.end();
}

// Filled by the project, campaign and game commands.
rv2::Status Trv2Form::newProjClick() {
    return projectCommands_->newProject();
}

// Opening a panel shows the hint bar whatever the hint-bar setting says.
rv2::Status Trv2Form::tbEditTSClick() {
    battlePanel_->show();
    battlefsPanel_->hide();
    tipsPanel_->show();
    return battlePanel_->open();
}

// The mirror image of tbEditTSClick: the other panel is hidden first so that just one of them
// fills the area. open() comes last, and its result becomes the result of the command.
rv2::Status Trv2Form::tbEditFSClick() {
    battlePanel_->hide();
    battlefsPanel_->show();
    tipsPanel_->show();
    return battlefsPanel_->open();
}

// The path alone does not tell whether a project is open, since it outlives Close, so the state of
// the Close item is handed over with it. The two edit buttons' states say which editors the
// project has enabled.
rv2::Status Trv2Form::tbApplyChangesClick() {
    const OpenProject project{
        closeProjectEnabled(), projectPath(), {tbEditTS_->isEnabled(), tbEditFS_->isEnabled()}};
    return applyChanges(dialogs_, rv2::systemFileSystem(), project, windows_.rv2sets()->gamePath());
}

// Needs no project path: it passes just whether a project is open and where the game is.
rv2::Status Trv2Form::tbRemoveChangesClick() {
    return removeChanges(dialogs_, rv2::systemFileSystem(), closeProjectEnabled(),
                         windows_.rv2sets()->gamePath());
}

rv2::Status Trv2Form::Saveprojectas1Click() {
    return projectCommands_->saveProjectAs();
}

rv2::Status Trv2Form::Loadscenariofile1Click() {
    return projectCommands_->loadProject();
}

rv2::Status Trv2Form::Closeproject1Click() {
    return projectCommands_->closeProject();
}

// The game path is asked for on each click, so a change in the settings window counts from the
// next run on.
rv2::Status Trv2Form::RunTiberianSun1Click() {
    return runGame(rv2::systemFileSystem(), windows_.rv2sets()->gamePath());
}

// Called on every tick of the one-second timer; what a tick leads to is decided in the project
// commands.
rv2::Status Trv2Form::autosaveTimerTimer() {
    return projectCommands_->autosaveTick();
}

// The menu items click their tool buttons in code, which runs the handler
// whatever the button's enabled state.
rv2::Status Trv2Form::Createnewscenariofile1Click() {
    return newProjClick();
}

rv2::Status Trv2Form::ApplytoTiberianSun1Click() {
    return tbApplyChangesClick();
}

rv2::Status Trv2Form::Removechanges1Click() {
    return tbRemoveChangesClick();
}

rv2::Status Trv2Form::Showsettingswindow1Click() {
    showForm(windows_.rv2sets());
    return {};
}

rv2::Status Trv2Form::Viewsettings1Click() {
    showForm(windows_.viewForm());
    return {};
}

// Disabling this window stands in for a modal dialog. The No button of the quit dialog enables it
// again, so the two must stay paired.
rv2::Status Trv2Form::Quit1Click() {
    showForm(windows_.quitDialogForm());
    setEnabled(false);
    return {};
}

// Runs from closeEvent when the user closes the window. It asks the same question as Quit1Click,
// but here the window also disappears, which is why No shows the main window as well as enabling
// it.
rv2::Status Trv2Form::FormClose() {
    setEnabled(false);
    showForm(windows_.quitDialogForm());
    return {};
}

void Trv2Form::closeEvent(QCloseEvent* event) {
    runCommand(dialogs_, [this] { return FormClose(); });
    // Accepted: the window is hidden, not destroyed, while the quit dialog asks.
    QMainWindow::closeEvent(event);
}

rv2::Status Trv2Form::AboutRavelin21Click() {
    // Each entry is one line of the box, and the empty strings make the blank lines between the
    // groups.
    const QStringList about = {
        QStringLiteral("Program: Ravelin"),
        QStringLiteral("Version: 2.0"),
        QString(),
        QStringLiteral("Author: the Ravelin 2 developers"),
        QString(),
        QStringLiteral("Release date: 11 XI 2008"),
    };
    dialogs_.message(about.join(QChar('\r')), QStringLiteral("About Ravelin 2"),
                     Dialogs::Icon::Information);
    return {};
}

// Looks for the page relative to the program file. A missing page and a page that does not open
// each get a message box of their own, so neither is reported as a failed command.
rv2::Status Trv2Form::Helptopics1Click() {
    const QString page = findHelpPage(QCoreApplication::applicationFilePath());
    if (page.isEmpty()) {
        dialogs_.message(QStringLiteral("The help page help/MainHelp.html was not found beside "
                                        "the program. Please reinstall Ravelin 2."),
                         QStringLiteral("Help not found."), Dialogs::Icon::Warning);
        return {};
    }
    // The callback holds its own copy of `page`, which stays valid even if it is called after this
    // function has returned.
    openHelpPage(page, this, [this, page] {
        dialogs_.message(helpPageNotOpenedText(page), QStringLiteral("Help not opened."),
                         Dialogs::Icon::Warning);
    });
    return {};
}

rv2::Status Trv2Form::Quickruntoolbar1Click() {
    return toggleBar(Quickruntoolbar1_, ToolBar_, rv2::kShortcutBarValue);
}

rv2::Status Trv2Form::Hinttoolbar1Click() {
    return toggleBar(Hinttoolbar1_, tipsPanel_, rv2::kHintBarValue);
}

// Takes the opposite of the current mark as the new state, so the mark must still be the one from
// before the click; connectViewPopupItem sees to that. The screen changes before the store is
// written: if writing fails, the bar keeps its new state for this session and the caller gets the
// error.
rv2::Status Trv2Form::toggleBar(QAction* item, QWidget* bar, std::string_view flag) {
    store_.openExisting();
    const bool wanted = !item->isChecked();
    item->setChecked(wanted);
    bar->setVisible(wanted);
    const rv2::Status written = store_.writeFlag(flag, wanted);
    // Comes before the return so that the store access is ended after a failed write too.
    store_.end();
    return written;
}

// Picks the button for an editor. Here, as in the functions below, any value other than
// TiberianSun means the Firestorm side.
QToolButton* Trv2Form::editButton(Editor editor) const {
    return editor == Editor::TiberianSun ? tbEditTS_ : tbEditFS_;
}

// The button's enabled state is itself the record of whether the editor is available; no separate
// flag has to be kept in step with it.
bool Trv2Form::editorEnabled(Editor editor) const {
    return editButton(editor)->isEnabled();
}

void Trv2Form::setEditorEnabled(Editor editor, bool enabled) {
    editButton(editor)->setEnabled(enabled);
}

// Takes the same path as a click on the tool button, but does not look at whether that button is
// enabled. The status goes back to the calling project command.
rv2::Status Trv2Form::openEditor(Editor editor) {
    return editor == Editor::TiberianSun ? tbEditTSClick() : tbEditFSClick();
}

// Changes one panel only. Unlike openEditor, it neither hides the other panel, nor shows the hint
// bar, nor calls open().
void Trv2Form::setPanelVisible(Editor editor, bool visible) {
    QWidget* panel = editor == Editor::TiberianSun ? static_cast<QWidget*>(battlePanel_)
                                                   : static_cast<QWidget*>(battlefsPanel_);
    panel->setVisible(visible);
}

QString Trv2Form::campaignName(Editor editor) const {
    return editor == Editor::TiberianSun ? battlePanel_->campaignName()
                                         : battlefsPanel_->campaignName();
}

// Runs the panel's save handler directly, so a failure is returned to the caller, which can stop
// what it was doing.
rv2::Status Trv2Form::saveCampaign(Editor editor) {
    return editor == Editor::TiberianSun ? battlePanel_->saveBtnClick()
                                         : battlefsPanel_->saveFsBtnClick();
}

void Trv2Form::clearPanelForClose(Editor editor) {
    if (editor == Editor::TiberianSun) {
        battlePanel_->clearForClose();
    } else {
        battlefsPanel_->clearForClose();
    }
}

// Serves as the test for an open project in the apply and remove commands. Changing when the Close
// item is enabled therefore changes what those commands are told.
bool Trv2Form::closeProjectEnabled() const {
    return Closeproject1_->isEnabled();
}

// Both items change together, so Save as is available exactly when a project counts as open.
void Trv2Form::setSaveAsAndCloseEnabled(bool enabled) {
    Saveprojectas1_->setEnabled(enabled);
    Closeproject1_->setEnabled(enabled);
}

// Works in one direction: nothing in this class disables the two buttons again after start-up.
void Trv2Form::enableApplyAndRemove() {
    tbApplyChanges_->setEnabled(true);
    tbRemoveChanges_->setEnabled(true);
}

// Read from the settings window at each call and not cached here, as is the interval below.
int Trv2Form::autosaveMinutes() const {
    return windows_.rv2sets()->autosaveMinutes();
}

int Trv2Form::autosaveIntervalMs() const {
    return windows_.rv2sets()->autosaveIntervalMs();
}

// Lets the project commands bring up the same window as the Editor item in the Settings menu.
void Trv2Form::showEditorSettings() {
    showForm(windows_.rv2sets());
}

void Trv2Form::showNewScenario() {
    showForm(windows_.newForm());
}
