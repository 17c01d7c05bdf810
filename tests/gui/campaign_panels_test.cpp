/*
 * Drives the Tiberian Sun and Firestorm campaign panels inside the real form, with real ini files
 * in a temporary folder and fakes for the settings and the message and file boxes. init() writes
 * both ini files and sets a project path in that folder, and the panels read and write the ini
 * files beside the project. A test opens a panel with tbEditTSClick() or tbEditFSClick(), types or
 * clicks, then compares the widgets, the boxes recorded by the fake dialogs and the bytes on disk.
 * Typing a name reads that campaign into the fields, so tests type the name first and set fields
 * afterwards.
 */
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/app_windows.h"
#include "app/rv2form.h"
#include "campaign/battle_panel.h"
#include "campaign/battlefs_panel.h"
#include "campaign/campaign_name_box.h"
#include "fake_dialogs.h"
#include "settings_fake_store.h"
#include "ui/forms.h"

namespace {

// "Desert Storm" and "desert fox" share a prefix in different case, which the completion test
// depends on. CD codes 0 and 1 select list rows 1 and 2, and "Night Raid" has no CD key at all.
// Several tests compare the file with these exact bytes.
const QByteArray kBattleIni =
    "[Battles]\r\n1=Desert Storm\r\n2=desert fox\r\n3=Night Raid\r\n\r\n"
    "[Desert Storm]\r\nCD=0\r\nScenario=storm.map\r\nFinalMovie=win.vqa\r\n"
    "Description=The storm\r\n\r\n"
    "[desert fox]\r\nCD=1\r\nScenario=fox.map\r\nFinalMovie=fox.vqa\r\nDescription=The fox\r\n\r\n"
    "[Night Raid]\r\nScenario=raid.map\r\nFinalMovie=\r\nDescription=No CD here\r\n";

// "Ice Cap" and "Crater" have opposite RequiredAddon values, so going from one to the other must
// flip the addon box. CD=2 selects row 3, while "nine" is a value that matches no row.
const QByteArray kBattleFsIni =
    "[Battles]\r\n1=Ice Cap\r\n2=Crater\r\n\r\n"
    "[Ice Cap]\r\nDescription=Cold\r\nScenario=ice.map\r\nCD=2\r\nRequiredAddon=1\r\n\r\n"
    "[Crater]\r\nDescription=Deep\r\nScenario=crater.mpr\r\nCD=nine\r\nRequiredAddon=0\r\n";

// Both panels must pass exactly this text to the file dialog. Qt splits it at ";;", and the first
// part is the filter expected to be preselected until a file has been accepted.
QString mapFilter() {
    return QStringLiteral(
        "TS single player map (*.map);;TS multi player map (*.mpr);;TS maps (*.map *.mpr);;"
        "All files (*)");
}

// Reads the drop-down entries in list order with duplicates kept, not the text in the edit field,
// so a name that was typed but never listed does not show up here.
QStringList itemsOf(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) {
        items.append(box->itemText(i));
    }
    return items;
}

// Asks for the selection and not the current row, since a Qt list can have a current row with
// nothing selected. Returns -1 when no row is selected.
int selectedRow(const QListWidget* list) {
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.front());
}

}  // namespace

// Qt Test runs initTestCase() once, and init() and cleanup() around each test function and each
// row of its _data function. Every row therefore starts with new windows, new fakes and fresh ini
// files, and no test may count on what an earlier one left behind.
class CampaignPanelsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void controls_data();
    void controls();
    void tabOrder_data();
    void tabOrder();
    void panelsStartHiddenAndEmpty();
    void openingTsEmptiesTheNameBoxOpeningFsKeepsIt();
    void openingEitherPanelShowsTheHintBar();
    void completionIsCaseInsensitiveAndSelectsTheAppendedPart();
    void deletingDoesNotComplete();
    void pickFromTheListReadsTheCampaign();
    void listsNotNumberedOneToNShowTheirCampaigns();
    void campaignWithoutAKnownCdKeepsTheRow_data();
    void campaignWithoutAKnownCdKeepsTheRow();
    void typingANewFsNameShowsTheDefaults();
    void tsSaveSaysSavedAndReloads();
    void fsSaveSaysSavedAndDoesNotReload();
    void saveWithoutCdRowWritesNoCdKey_data();
    void saveWithoutCdRowWritesNoCdKey();
    void removeSaysDeletedEmptiesTheNameAndReloads_data();
    void removeSaysDeletedEmptiesTheNameAndReloads();
    void removeOfACampaignTheFileDoesNotHoldSaysSo_data();
    void removeOfACampaignTheFileDoesNotHoldSaysSo();
    void browse();
    void failedSaveShowsOnlyTheErrorBox_data();
    void failedSaveShowsOnlyTheErrorBox();
    void emptyNameSaysANameIsNeededAndWritesNothing_data();
    void emptyNameSaysANameIsNeededAndWritesNothing();
    void textIsConvertedAtTheFileBoundary();
    void characterTheFileCannotHoldIsRefused_data();
    void characterTheFileCannotHoldIsRefused();
    void utf16FileIsRefusedWhateverTheText();
    void clearForCloseEmptiesAndHides();

private:
    // Goes through windows on each call, so this and the helpers built on it work only between
    // init() and cleanup().
    Trv2Form* form() const { return windows->rv2Form(); }
    BattlePanel* ts() const { return form()->battlePanel(); }
    BattleFsPanel* fs() const { return form()->battlefsPanel(); }
    // The lookup needs both the type and the object name to match, so a control of another class
    // counts as missing. It stops the whole run with qFatal, because QVERIFY contains a plain
    // return and cannot be used in a function that returns a value.
    template <class T = QWidget>
    T* child(const char* name) const {
        T* found = form()->findChild<T*>(QString::fromLatin1(name));
        if (!found) {
            qFatal("no control %s", name);
        }
        return found;
    }
    CampaignNameBox* tsName() const { return child<CampaignNameBox>("battleCombo"); }
    CampaignNameBox* fsName() const { return child<CampaignNameBox>("battlefsCombo"); }
    QString file(const char* name) const { return workspace->filePath(QString::fromLatin1(name)); }
    void writeFile(const char* name, const QByteArray& bytes) const;
    QByteArray readFile(const char* name) const;
    // Types into a name box as the user does, one key press per character.
    static void type(QComboBox* box, const QString& text) {
        // The events go straight to the line edit, so the box needs neither focus nor a visible
        // panel. The inserted character comes from the event's text, the key code being
        // Key_unknown. Each press replaces the part that completion left selected, as it would for
        // a user, and text already in the box is kept unless it is selected.
        for (const QChar character : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
            QCoreApplication::sendEvent(box->lineEdit(), &press);
        }
    }

    // windows is built on *store and *dialogs and is declared after them, so if the test object is
    // destroyed with everything still set, windows goes first.
    std::unique_ptr<QTemporaryDir> workspace;
    std::unique_ptr<FakeSettingsStore> store;
    std::unique_ptr<FakeDialogs> dialogs;
    std::unique_ptr<AppWindows> windows;
};

// QTEST_MAIN has already created the application object here, and the first init() has not yet
// built any window.
void CampaignPanelsTest::initTestCase() {
    AppWindows::setUpApplication();
}

void CampaignPanelsTest::init() {
    // cleanup() has already destroyed the previous windows, so replacing the two fakes below
    // cannot pull them away from a living form.
    workspace = std::make_unique<QTemporaryDir>();
    // A failure inside init() makes Qt Test skip the test function, so no test runs without its
    // folder.
    QVERIFY(workspace->isValid());
    store = std::make_unique<FakeSettingsStore>();
    dialogs = std::make_unique<FakeDialogs>();
    windows = std::make_unique<AppWindows>(*store, *dialogs, [] {});
    windows->createWindows();
    writeFile("battle.ini", kBattleIni);
    writeFile("battlefs.ini", kBattleFsIni);
    // Only the folder of this path matters to the panels: no test creates desert.rv, yet
    // battle.ini and battlefs.ini are found next to it.
    form()->setProjectPath(file("desert.rv"));
    // isVisible() is true only when the parents are shown as well, so the visibility checks on the
    // panels need the form itself to be shown.
    showForm(form());
}

// The windows go while the folder still exists. The store and dialogs stay until the next init()
// replaces them.
void CampaignPanelsTest::cleanup() {
    windows.reset();
    workspace.reset();
}

// Replaces the whole file and writes the bytes untranslated, so CRLF and non-ASCII bytes land as
// given. A failed open marks the test as failed but returns only from this helper; the caller
// carries on.
void CampaignPanelsTest::writeFile(const char* name, const QByteArray& bytes) const {
    QFile out(file(name));
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
}

// A file that cannot be opened reads as empty, the same as an empty file.
QByteArray CampaignPanelsTest::readFile(const char* name) const {
    QFile in(file(name));
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

void CampaignPanelsTest::controls_data() {
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");  // labels: only the place counts
    QTest::addColumn<QString>("caption");

    // The control name doubles as the row tag, so a failure report names its control. Names have
    // to be unique across both panels, because the lookup searches the whole form.
    const auto row = [](const char* panel, const char* name, QRect geometry, const char* caption) {
        QTest::addRow("%s", name) << QString::fromLatin1(panel) << QString::fromLatin1(name)
                                  << geometry << QString::fromUtf8(caption);
    };
    const char* tsPanel = "battlePanel";
    row(tsPanel, "Label11", {8, 8, 0, 0}, "Tiberian Sun scenario file (battle.ini) :");
    row(tsPanel, "Label1", {24, 40, 0, 0}, "Campaign:");
    row(tsPanel, "Label2", {24, 64, 0, 0}, "CD:");
    row(tsPanel, "Label3", {24, 144, 0, 0}, "Map file:");
    row(tsPanel, "Label4", {24, 184, 0, 0}, "Final movie:");
    row(tsPanel, "Label5", {24, 224, 0, 0}, "Description:");
    row(tsPanel, "battleCombo", {104, 32, 265, 21}, "");
    row(tsPanel, "ListBox1", {104, 64, 329, 57}, "");
    row(tsPanel, "mapEdit", {104, 136, 265, 21}, "");
    row(tsPanel, "browseBtn", {376, 136, 57, 21}, "Browse");
    row(tsPanel, "movieEdit", {104, 176, 329, 21}, "");
    row(tsPanel, "descEdit", {104, 216, 329, 21}, "");
    row(tsPanel, "removeBtn", {376, 32, 57, 21}, "Remove");
    row(tsPanel, "saveBtn", {304, 256, 129, 25}, "Save current campaign");
    const char* fsPanel = "battlefsPanel";
    row(fsPanel, "Label13", {8, 8, 0, 0}, "Firestorm scenario file (battlefs.ini) :");
    row(fsPanel, "Label8", {24, 40, 0, 0}, "Campaign:");
    row(fsPanel, "Label9", {24, 64, 0, 0}, "CD:");
    row(fsPanel, "Label10", {24, 144, 0, 0}, "Map file:");
    row(fsPanel, "Label12", {24, 224, 0, 0}, "Description:");
    row(fsPanel, "battlefsCombo", {104, 32, 265, 21}, "");
    row(fsPanel, "removefsBtn", {376, 32, 57, 21}, "Remove");
    row(fsPanel, "ListBox2", {104, 64, 329, 57}, "");
    row(fsPanel, "mapFsEdit", {104, 136, 265, 21}, "");
    row(fsPanel, "browseFsBtn", {376, 136, 57, 21}, "Browse");
    // The addon box sits at 104, 176, the place the final movie field has on the other panel.
    row(fsPanel, "addonBox", {104, 176, 265, 17}, "Use Firestorm addon (use expand01.mix)");
    row(fsPanel, "descfsEdit", {104, 216, 329, 21}, "");
    row(fsPanel, "saveFsBtn", {304, 256, 129, 25}, "Save current campaign");
}

void CampaignPanelsTest::controls() {
    QFETCH(QString, panel);
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);

    // Uses findChild directly and not child(), so a missing control fails its own row and the
    // other rows still run.
    auto* control = form()->findChild<QWidget*>(name);
    QVERIFY(control);
    // Geometry is relative to the parent, so the coordinates mean something only once the direct
    // parent is known to be the panel.
    QCOMPARE(control->parentWidget()->objectName(), panel);
    if (auto* label = qobject_cast<QLabel*>(control)) {
        QCOMPARE(label->pos(), geometry.topLeft());
        // A label's size depends on the font, so it is compared with the label's own size hint.
        // The zero sizes in the label rows are never read.
        QCOMPARE(label->size(), label->sizeHint());
        QCOMPARE(label->text(), caption);
        return;
    }
    QCOMPARE(control->geometry(), geometry);
    // A check box is a QAbstractButton too, so the caption of addonBox is covered here. For edits
    // and lists the empty caption in the row is not compared.
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        QCOMPARE(button->text(), caption);
    }
    if (auto* list = qobject_cast<QListWidget*>(control)) {
        QStringList rows;
        for (int i = 0; i < list->count(); ++i) {
            rows.append(list->item(i)->text());
        }
        // The order matters because the row stands for the CD code plus one: the save tests write
        // row 0 as CD=-1 and row 2 as CD=1, and reading CD=2 selects row 3.
        QCOMPARE(rows, (QStringList{"(Any CD)", "GDI", "Nod", "Firestorm"}));
        QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
    }
}

void CampaignPanelsTest::tabOrder_data() {
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QStringList>("order");
    // The remove button comes next to last here, although it sits beside the name box. On the
    // Firestorm panel it follows the name box directly.
    QTest::newRow("Tiberian Sun") << "battlePanel"
                                  << QStringList{"battleCombo", "ListBox1",  "mapEdit",
                                                 "browseBtn",   "movieEdit", "descEdit",
                                                 "removeBtn",   "saveBtn"};
    QTest::newRow("Firestorm") << "battlefsPanel"
                               << QStringList{"battlefsCombo", "removefsBtn", "ListBox2",
                                              "mapFsEdit",     "browseFsBtn", "addonBox",
                                              "descfsEdit",    "saveFsBtn"};
}

// Walks Qt's circular focus chain from the first expected control and collects the names it meets.
// The walk ends when enough names are found or when it is back at the start, so a control missing
// from the chain gives a short list and a failed comparison, not an endless loop.
void CampaignPanelsTest::tabOrder() {
    QFETCH(QString, panel);
    QFETCH(QStringList, order);
    auto* frame = form()->findChild<QWidget*>(panel);
    QStringList chain;
    QWidget* widget = form()->findChild<QWidget*>(order.front());
    do {
        // The chain also runs through the rest of the window and through inner widgets such as a
        // combo box's line edit. Those have another parent and are skipped, as are controls that
        // Tab does not reach.
        if (widget->parentWidget() == frame && (widget->focusPolicy() & Qt::TabFocus)) {
            chain.append(widget->objectName());
        }
        widget = widget->nextInFocusChain();
    } while (chain.size() < order.size() && widget->objectName() != order.front());
    QCOMPARE(chain, order);
}

void CampaignPanelsTest::panelsStartHiddenAndEmpty() {
    for (CampaignPanel* panel :
         {static_cast<CampaignPanel*>(ts()), static_cast<CampaignPanel*>(fs())}) {
        QVERIFY(panel->isHidden());
        // Both ini files are already on disk at this point; the lists stay empty because they are
        // filled when a panel opens, not when the form is created.
        QCOMPARE(panel->nameBox()->count(), 0);
        QCOMPARE(panel->campaignName(), QString());
    }
    QCOMPARE(selectedRow(child<QListWidget>("ListBox1")), -1);
    QCOMPARE(selectedRow(child<QListWidget>("ListBox2")), -1);
    QVERIFY(!child<QCheckBox>("addonBox")->isChecked());
}

void CampaignPanelsTest::openingTsEmptiesTheNameBoxOpeningFsKeepsIt() {
    QVERIFY(form()->tbEditTSClick().ok());
    QVERIFY(ts()->isVisible());
    QVERIFY(fs()->isHidden());
    QCOMPARE(itemsOf(tsName()), (QStringList{"Desert Storm", "desert fox", "Night Raid"}));
    type(tsName(), "Night Raid");
    QCOMPARE(child<QLineEdit>("mapEdit")->text(), "raid.map");

    // Opening the same panel again goes through the full opening, not a shortcut for a panel that
    // already shows: the name is emptied while the fields stay.
    QVERIFY(form()->tbEditTSClick().ok());
    QCOMPARE(ts()->campaignName(), QString());
    // Opening changes no field: the emptied name is no name change.
    QCOMPARE(child<QLineEdit>("mapEdit")->text(), "raid.map");
    QCOMPARE(child<QLineEdit>("descEdit")->text(), "No CD here");

    QVERIFY(form()->tbEditFSClick().ok());
    QVERIFY(ts()->isHidden());
    QVERIFY(fs()->isVisible());
    type(fsName(), "Brand new");
    // With the file changed behind the panel, the next opening must list the new content, which
    // shows that the list is read again even though the typed name is kept.
    writeFile("battlefs.ini", "[Battles]\r\n1=Only\r\n");
    QVERIFY(form()->tbEditFSClick().ok());
    QCOMPARE(fs()->campaignName(), "Brand new");
    QCOMPARE(itemsOf(fsName()), QStringList{"Only"});
    // "Brand new" has no section in either version of the file, so the map field shows the
    // Firestorm default, the literal text "map".
    QCOMPARE(child<QLineEdit>("mapFsEdit")->text(), "map");
}

void CampaignPanelsTest::openingEitherPanelShowsTheHintBar() {
    auto* hintBar = child<QFrame>("tipsPanel");
    QVERIFY(!form()->Hinttoolbar1()->isChecked());
    QVERIFY(hintBar->isHidden());
    QVERIFY(form()->tbEditTSClick().ok());
    QVERIFY(hintBar->isVisible());
    // Hidden by hand so that the second opening has to show the bar itself. The Hinttoolbar1 check
    // mark stays off throughout.
    hintBar->hide();
    QVERIFY(form()->tbEditFSClick().ok());
    QVERIFY(hintBar->isVisible());
    QVERIFY(!form()->Hinttoolbar1()->isChecked());
    // The panel fills the room below the bars.
    form()->centralWidget()->layout()->activate();
    // QRect::bottom() is top + height - 1. A bar at top 0 with height 30 has bottom 29, so the
    // panel starts at 30, and its last pixel row is the central widget's height minus 1.
    QCOMPARE(fs()->geometry().top(), hintBar->geometry().bottom() + 1);
    QCOMPARE(fs()->geometry().bottom(), form()->centralWidget()->height() - 1);
}

// The characters typed keep their case and only the missing tail comes from the list entry,
// selected so that the next key overwrites it. "DES" matches both desert names, and the first in
// list order wins.
void CampaignPanelsTest::completionIsCaseInsensitiveAndSelectsTheAppendedPart() {
    QVERIFY(form()->tbEditTSClick().ok());
    QLineEdit* edit = tsName()->lineEdit();
    type(tsName(), "DES");
    QCOMPARE(edit->text(), "DESert Storm");
    QCOMPARE(edit->selectedText(), "ert Storm");
    // The index follows the matched entry even though the text in the box differs from it in case.
    QCOMPARE(tsName()->currentIndex(), 0);
    // The read took the completed name, which names "Desert Storm" in any case.
    QCOMPARE(child<QLineEdit>("mapEdit")->text(), "storm.map");
    QCOMPARE(selectedRow(child<QListWidget>("ListBox1")), 1);

    // The first four keys retype the selected tail as "DESERT " and still match entry 0. The "F"
    // rules out "Desert Storm", so the match moves to entry 1 and "ox" is appended.
    type(tsName(), "ERT F");
    QCOMPARE(edit->text(), "DESERT Fox");
    QCOMPARE(edit->selectedText(), "ox");
    QCOMPARE(tsName()->currentIndex(), 1);
    QCOMPARE(child<QLineEdit>("movieEdit")->text(), "fox.vqa");

    // "x" replaces the selected "ox", giving "DESERT Fx", which starts no entry. The "!" is then
    // simply added, and a name without a campaign leaves the map field empty on this panel.
    type(tsName(), "x!");
    QCOMPARE(edit->text(), "DESERT Fx!");
    QCOMPARE(edit->selectedText(), QString());
    QCOMPARE(child<QLineEdit>("mapEdit")->text(), QString());
}

// Completing after a deletion would put back the text just removed, and Backspace could never
// shorten the name.
void CampaignPanelsTest::deletingDoesNotComplete() {
    QVERIFY(form()->tbEditTSClick().ok());
    QLineEdit* edit = tsName()->lineEdit();
    type(tsName(), "ni");
    QCOMPARE(edit->text(), "night Raid");
    QTest::keyClick(edit, Qt::Key_Backspace);  // drops the appended part
    QCOMPARE(edit->text(), "ni");
    // "ni" still begins "Night Raid", but the fields are read by the full name, so a mere prefix
    // finds no campaign and the map is emptied.
    QCOMPARE(child<QLineEdit>("mapEdit")->text(), QString());
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), "n");
    // "n" would also match "Night Raid"; the empty selection shows that nothing was appended.
    QCOMPARE(edit->selectedText(), QString());
}

void CampaignPanelsTest::pickFromTheListReadsTheCampaign() {
    QVERIFY(form()->tbEditFSClick().ok());
    // From no entry, the first Down goes to index 0 and the next to index 1. Choosing an entry
    // this way must read the campaign just as typing its name does.
    QTest::keyClick(fsName(), Qt::Key_Down);
    QCOMPARE(fs()->campaignName(), "Ice Cap");
    QCOMPARE(child<QLineEdit>("mapFsEdit")->text(), "ice.map");
    QCOMPARE(child<QLineEdit>("descfsEdit")->text(), "Cold");
    QCOMPARE(selectedRow(child<QListWidget>("ListBox2")), 3);
    QVERIFY(child<QCheckBox>("addonBox")->isChecked());

    QTest::keyClick(fsName(), Qt::Key_Down);
    QCOMPARE(fs()->campaignName(), "Crater");
    QCOMPARE(child<QLineEdit>("mapFsEdit")->text(), "crater.mpr");
    QVERIFY(!child<QCheckBox>("addonBox")->isChecked());
    // "nine" is no CD code: the row of "Ice Cap" stays.
    QCOMPARE(selectedRow(child<QListWidget>("ListBox2")), 3);
}

// Community-client lists count from 0, leave gaps and use names as keys.
void CampaignPanelsTest::listsNotNumberedOneToNShowTheirCampaigns() {
    // The entries are taken in file order whatever their keys are: 0, a name, 5, and the same name
    // again. The repeated X=X is listed twice, not merged.
    writeFile("battle.ini",
              "[Battles]\r\n0=TITLE\r\nX=X\r\n5=GDIC\r\nX=X\r\n\r\n"
              "[GDIC]\r\nCD=0\r\nScenario=gdic.map\r\nFinalMovie=\r\nDescription=GDI\r\n");
    QVERIFY(form()->tbEditTSClick().ok());
    QCOMPARE(itemsOf(tsName()), (QStringList{"TITLE", "X", "GDIC", "X"}));
    QTest::keyClick(tsName(), Qt::Key_Down);
    QTest::keyClick(tsName(), Qt::Key_Down);
    QTest::keyClick(tsName(), Qt::Key_Down);
    // Three steps down lead to index 2. The two entries passed on the way, "TITLE" and "X", have
    // no section of their own.
    QCOMPARE(ts()->campaignName(), "GDIC");
    QCOMPARE(child<QLineEdit>("mapEdit")->text(), "gdic.map");
}

// Each row is the complete CD line, line break included, put into the section of the second
// campaign. The missing case adds no bytes, so that section holds just the Scenario key.
void CampaignPanelsTest::campaignWithoutAKnownCdKeepsTheRow_data() {
    QTest::addColumn<QByteArray>("cdLine");
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("empty") << QByteArray("CD=\r\n");
    QTest::newRow("unknown code") << QByteArray("CD=3\r\n");
    QTest::newRow("code with more after it") << QByteArray("CD=1x\r\n");
}

void CampaignPanelsTest::campaignWithoutAKnownCdKeepsTheRow() {
    QFETCH(QByteArray, cdLine);
    // "First" has CD=1 and selects row 2. "Second" must then change the map but leave row 2
    // selected, neither clearing the selection nor moving it.
    writeFile("battle.ini", "[Battles]\r\n1=First\r\n2=Second\r\n[First]\r\nCD=1\r\n[Second]\r\n" +
                                cdLine + "Scenario=s.map\r\n");
    QVERIFY(form()->tbEditTSClick().ok());
    type(tsName(), "First");
    QCOMPARE(selectedRow(child<QListWidget>("ListBox1")), 2);
    // Opening again empties the name box; without it the next keys would be appended to "First".
    // The CD row survives the opening.
    QVERIFY(form()->tbEditTSClick().ok());
    type(tsName(), "Second");
    QCOMPARE(child<QLineEdit>("mapEdit")->text(), "s.map");
    QCOMPARE(selectedRow(child<QListWidget>("ListBox1")), 2);
}

void CampaignPanelsTest::typingANewFsNameShowsTheDefaults() {
    QVERIFY(form()->tbEditFSClick().ok());
    type(fsName(), "Ice Cap");
    QVERIFY(child<QCheckBox>("addonBox")->isChecked());
    QVERIFY(form()->tbEditFSClick().ok());
    // Opening this panel keeps "Ice Cap" in the box, so it has to be selected for "Z" to replace
    // it.
    fsName()->lineEdit()->selectAll();
    type(fsName(), "Z");
    QCOMPARE(fs()->campaignName(), "Z");
    QCOMPARE(child<QLineEdit>("mapFsEdit")->text(), "map");
    QCOMPARE(child<QLineEdit>("descfsEdit")->text(), "desc");
    // Only the map and description change to default text. Row 3 and the checked box are what "Ice
    // Cap" had already shown.
    QCOMPARE(selectedRow(child<QListWidget>("ListBox2")), 3);
    QVERIFY(child<QCheckBox>("addonBox")->isChecked());
}

void CampaignPanelsTest::tsSaveSaysSavedAndReloads() {
    QVERIFY(form()->tbEditFSClick().ok());
    // The Tiberian Sun panel has not been opened, so its list is empty and nothing is completed.
    // The name is typed before the fields are set, because each key press reads the campaign and
    // would overwrite them.
    type(tsName(), "Ocean");
    child<QListWidget>("ListBox1")->setCurrentRow(2);
    child<QLineEdit>("mapEdit")->setText("ocean.map");
    child<QLineEdit>("movieEdit")->setText("end.vqa");
    child<QLineEdit>("descEdit")->setText("Wet");

    // Started while the Firestorm panel shows, as an auto-save would be.
    child<QPushButton>("saveBtn")->click();
    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown[0].text, "Ocean saved!");
    QCOMPARE(dialogs->shown[0].caption, QString());
    QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::None);
    // A successful save on this panel acts like opening it: it comes to the front, the list is
    // read again and the name is emptied, while the fields keep what was saved.
    QVERIFY(ts()->isVisible());
    QVERIFY(fs()->isHidden());
    QCOMPARE(ts()->campaignName(), QString());
    QCOMPARE(itemsOf(tsName()), (QStringList{"Desert Storm", "desert fox", "Night Raid", "Ocean"}));
    QCOMPARE(child<QLineEdit>("mapEdit")->text(), "ocean.map");
    QCOMPARE(child<QLineEdit>("movieEdit")->text(), "end.vqa");
    QCOMPARE(child<QLineEdit>("descEdit")->text(), "Wet");
    // The order of the keys in a new section is part of the check. Row 2 is written as CD=1.
    QVERIFY(readFile("battle.ini")
                .contains("[Ocean]\r\nCD=1\r\nScenario=ocean.map\r\nFinalMovie=end.vqa\r\n"
                          "Description=Wet\r\n"));

    // A listed campaign is saved in place and stays listed once.
    type(tsName(), "Night Raid");
    // The reload had emptied the box, so the name just typed stands alone.
    QVERIFY(ts()->saveBtnClick().ok());
    QCOMPARE(dialogs->shown.last().text, "Night Raid saved!");
    QCOMPARE(itemsOf(tsName()), (QStringList{"Desert Storm", "desert fox", "Night Raid", "Ocean"}));
}

void CampaignPanelsTest::fsSaveSaysSavedAndDoesNotReload() {
    QVERIFY(form()->tbEditFSClick().ok());
    type(fsName(), "Glacier");
    // Row 0, "(Any CD)", is a real choice and is written as CD=-1. No selected row at all is a
    // different case, in which the CD key is left out.
    child<QListWidget>("ListBox2")->setCurrentRow(0);
    child<QLineEdit>("mapFsEdit")->setText("glacier.mpr");
    child<QLineEdit>("descfsEdit")->setText("Frozen");
    child<QCheckBox>("addonBox")->setChecked(true);

    child<QPushButton>("saveFsBtn")->click();
    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown[0].text, "Glacier saved!");
    QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::None);
    QCOMPARE(fs()->campaignName(), "Glacier");
    // "Glacier" is in the file now but not in the drop-down, since this panel does not read its
    // list again after a save.
    QCOMPARE(itemsOf(fsName()), (QStringList{"Ice Cap", "Crater"}));
    QCOMPARE(child<QLineEdit>("mapFsEdit")->text(), "glacier.mpr");
    QVERIFY(readFile("battlefs.ini")
                .contains("[Glacier]\r\nDescription=Frozen\r\nScenario=glacier.mpr\r\nCD=-1\r\n"
                          "RequiredAddon=1\r\n"));

    // The name is still in the box, so the second save goes to the same section, and RequiredAddon
    // turns from 1 to 0.
    child<QCheckBox>("addonBox")->setChecked(false);
    QVERIFY(fs()->saveFsBtnClick().ok());
    QVERIFY(readFile("battlefs.ini")
                .contains("[Glacier]\r\nDescription=Frozen\r\nScenario="
                          "glacier.mpr\r\nCD=-1\r\nRequiredAddon=0\r\n"));
}

void CampaignPanelsTest::saveWithoutCdRowWritesNoCdKey_data() {
    QTest::addColumn<bool>("firestorm");
    QTest::newRow("Tiberian Sun") << false;
    QTest::newRow("Firestorm") << true;
}

// The new windows start with no CD row selected and "Fresh" matches no campaign, so the selection
// is still empty when the save runs.
void CampaignPanelsTest::saveWithoutCdRowWritesNoCdKey() {
    QFETCH(bool, firestorm);
    if (firestorm) {
        QVERIFY(form()->tbEditFSClick().ok());
        type(fsName(), "Fresh");
        QVERIFY(fs()->saveFsBtnClick().ok());
    } else {
        QVERIFY(form()->tbEditTSClick().ok());
        type(tsName(), "Fresh");
        QVERIFY(ts()->saveBtnClick().ok());
    }
    const QByteArray bytes = readFile(firestorm ? "battlefs.ini" : "battle.ini");
    // Starting at the new section keeps the CD keys of the campaigns before it out of the check.
    // If the section were absent, indexOf would give -1 and mid would return the whole file, which
    // starts with "[Battles]" and fails the next line.
    const QByteArray section = bytes.mid(bytes.indexOf("[Fresh]"));
    QVERIFY(section.startsWith("[Fresh]"));
    QVERIFY(!section.contains("CD="));
}

void CampaignPanelsTest::removeOfACampaignTheFileDoesNotHoldSaysSo_data() {
    QTest::addColumn<bool>("firestorm");
    QTest::newRow("Tiberian Sun") << false;
    QTest::newRow("Firestorm") << true;
}

void CampaignPanelsTest::removeOfACampaignTheFileDoesNotHoldSaysSo() {
    QFETCH(bool, firestorm);
    const char* file = firestorm ? "battlefs.ini" : "battle.ini";
    const QByteArray before = readFile(file);
    CampaignNameBox* box = firestorm ? fsName() : tsName();
    QVERIFY((firestorm ? form()->tbEditFSClick() : form()->tbEditTSClick()).ok());
    // Taken after the opening, so the later comparison shows that the click itself changed nothing
    // in the list.
    const QStringList names = itemsOf(box);
    // On the Tiberian Sun list "N" is first completed to "Night Raid"; the "o" replaces the
    // appended part, "No" matches nothing, and the rest stays as typed.
    type(box, "No Such Campaign");
    child<QPushButton>(firestorm ? "removefsBtn" : "removeBtn")->click();

    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown[0].text,
             "No Such Campaign is not in " + QString(file) + ", so nothing was removed.");
    QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Information);
    QCOMPARE(box->currentText(), QString("No Such Campaign"));
    QCOMPARE(itemsOf(box), names);
    QCOMPARE(readFile(file), before);
}

void CampaignPanelsTest::removeSaysDeletedEmptiesTheNameAndReloads_data() {
    QTest::addColumn<bool>("firestorm");
    QTest::newRow("Tiberian Sun") << false;
    QTest::newRow("Firestorm") << true;
}

void CampaignPanelsTest::removeSaysDeletedEmptiesTheNameAndReloads() {
    QFETCH(bool, firestorm);
    if (firestorm) {
        QVERIFY(form()->tbEditFSClick().ok());
        type(fsName(), "Ice Cap");
        child<QPushButton>("removefsBtn")->click();
    } else {
        QVERIFY(form()->tbEditTSClick().ok());
        type(tsName(), "desert fox");
        child<QPushButton>("removeBtn")->click();
    }
    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown[0].text, firestorm ? "Ice Cap deleted!" : "desert fox deleted!");
    QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::None);
    CampaignNameBox* box = firestorm ? fsName() : tsName();
    // Removing empties the name on both panels, unlike saving, which leaves the Firestorm name in
    // place.
    QCOMPARE(box->currentText(), QString());
    QCOMPARE(itemsOf(box),
             firestorm ? QStringList{"Crater"} : (QStringList{"Desert Storm", "Night Raid"}));
    // The fields still show the removed campaign, so emptying the name this way must not count as
    // a name change that would load defaults.
    QCOMPARE(child<QLineEdit>(firestorm ? "mapFsEdit" : "mapEdit")->text(),
             firestorm ? "ice.map" : "fox.map");
    // The section has to leave the file as well as the entry in the list, which the reloaded
    // drop-down shows.
    QVERIFY(!readFile(firestorm ? "battlefs.ini" : "battle.ini")
                 .contains(firestorm ? "[Ice Cap]" : "[desert fox]"));
    // The cast gives both branches a common type, as the two panel classes are otherwise unrelated
    // pointers to the conditional operator.
    QVERIFY((firestorm ? fs() : static_cast<CampaignPanel*>(ts()))->isVisible());
}

void CampaignPanelsTest::browse() {
    QVERIFY(form()->tbEditTSClick().ok());
    auto* tsMap = child<QLineEdit>("mapEdit");
    auto* fsMap = child<QLineEdit>("mapFsEdit");
    // The typed text is there to be lost: a cancelled dialog still sets the field to the name of
    // the last accepted file, which is empty at first.
    tsMap->setText("typed.map");
    child<QPushButton>("browseBtn")->click();  // cancelled, nothing accepted yet
    QCOMPARE(tsMap->text(), QString());
    QCOMPARE(dialogs->fileFilters.last(), mapFilter());
    QCOMPARE(dialogs->fileStarts.last(), QString());

    // No such file is created. Only the last part of the path, "arctic.mpr", goes into the field,
    // without the folder.
    const QString chosen = workspace->filePath("maps/arctic.mpr");
    dialogs->fileNames.enqueue(chosen);
    dialogs->acceptedFilter = "TS multi player map (*.mpr)";
    child<QPushButton>("browseBtn")->click();
    QCOMPARE(tsMap->text(), "arctic.mpr");

    QVERIFY(form()->tbEditFSClick().ok());
    fsMap->setText("typed.map");
    child<QPushButton>("browseFsBtn")->click();  // cancelled: the file accepted on the other panel
    // The last accepted file is shared by the two panels, so cancelling here fills in the name
    // chosen on the other one, and the dialog starts at that full path.
    QCOMPARE(fsMap->text(), "arctic.mpr");
    QCOMPARE(dialogs->fileStarts.last(), chosen);
    QCOMPARE(dialogs->fileFilters.last(), mapFilter());
    // The first filter until a file is accepted under another, which is then preselected.
    QCOMPARE(dialogs->fileSelections,
             (QStringList{"TS single player map (*.map)", "TS single player map (*.map)",
                          "TS multi player map (*.mpr)"}));
    QCOMPARE(dialogs->shown.size(), 0);
}

void CampaignPanelsTest::failedSaveShowsOnlyTheErrorBox_data() {
    QTest::addColumn<bool>("firestorm");
    QTest::newRow("Tiberian Sun") << false;
    QTest::newRow("Firestorm") << true;
}

void CampaignPanelsTest::failedSaveShowsOnlyTheErrorBox() {
    QFETCH(bool, firestorm);
    // Both panels are opened so that both lists are loaded, and Firestorm last so that it is the
    // one showing.
    QVERIFY(form()->tbEditTSClick().ok());
    QVERIFY(form()->tbEditFSClick().ok());
    type(tsName(), "Desert Storm");
    type(fsName(), "Ice Cap");
    // The workspace folder is a regular file: no write can succeed, not even for root.
    writeFile("blocker", "not a folder");
    // Changed only after the names are typed, since each key press reads the ini file and would
    // otherwise already look in the new place.
    form()->setProjectPath(file("blocker") + "/desert.rv");
    const QString path = file("blocker") + (firestorm ? "/battlefs.ini" : "/battle.ini");

    child<QPushButton>(firestorm ? "saveFsBtn" : "saveBtn")->click();
    QCOMPARE(dialogs->shown.size(), 1);
    // The message ends with the system's own reason for a path that runs through a regular file.
    QCOMPARE(dialogs->shown[0].text, "Unable to write to " + path + ". Not a directory.");
    QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Stop);
    // No reload: the name and list stay, and the other panel still shows.
    QCOMPARE(tsName()->currentText(), "Desert Storm");
    QCOMPARE(tsName()->count(), 3);
    // For the Tiberian Sun row this is the telling check, as a reload there would bring that panel
    // to the front.
    QVERIFY(fs()->isVisible());
    QCOMPARE(readFile("blocker"), "not a folder");
}

void CampaignPanelsTest::emptyNameSaysANameIsNeededAndWritesNothing_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("Tiberian Sun save") << "saveBtn";
    QTest::newRow("Firestorm save") << "saveFsBtn";
    QTest::newRow("Tiberian Sun remove") << "removeBtn";
    QTest::newRow("Firestorm remove") << "removefsBtn";
}

void CampaignPanelsTest::emptyNameSaysANameIsNeededAndWritesNothing() {
    QFETCH(QString, button);
    QVERIFY(form()->tbEditTSClick().ok());
    QVERIFY(form()->tbEditFSClick().ok());
    // Filled fields make sure it is the missing name alone that stops the save.
    child<QLineEdit>("mapEdit")->setText("x.map");
    child<QLineEdit>("mapFsEdit")->setText("x.map");
    form()->findChild<QPushButton*>(button)->click();
    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown[0].text, "A campaign name is needed.");
    QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Stop);
    // Both files are compared byte for byte whichever button was clicked, so a write to the other
    // panel's file would show too.
    QCOMPARE(readFile("battle.ini"), kBattleIni);
    QCOMPARE(readFile("battlefs.ini"), kBattleFsIni);
    QVERIFY(fs()->isVisible());
}

void CampaignPanelsTest::textIsConvertedAtTheFileBoundary() {
    // Windows-1252: "é" is E9, "€" is 80.
    writeFile("battle.ini", "[Battles]\r\n1=Caf\xE9\r\n[Caf\xE9]\r\nDescription=Price \x80 5\r\n");
    QVERIFY(form()->tbEditTSClick().ok());
    QCOMPARE(itemsOf(tsName()), QStringList{QString::fromUtf8("Café")});
    // Three plain letters are enough, as completion supplies the "é" from the list, and the full
    // name then loads the description.
    type(tsName(), "Caf");
    QCOMPARE(ts()->campaignName(), QString::fromUtf8("Café"));
    QCOMPARE(child<QLineEdit>("descEdit")->text(), QString::fromUtf8("Price € 5"));
    child<QLineEdit>("descEdit")->setText(QString::fromUtf8("Crème brûlée"));
    QVERIFY(ts()->saveBtnClick().ok());
    // The literal is split after \xE9 because the "e" that follows is a hex digit and would be
    // taken into the escape.
    QVERIFY(readFile("battle.ini")
                .contains("Description=Cr\xE8me br\xFBl\xE9"
                          "e\r\n"));
    QCOMPARE(dialogs->shown.last().text, QString::fromUtf8("Café saved!"));

    // A UTF-8 file takes any character and stays UTF-8.
    writeFile("battlefs.ini", "[Battles]\r\n1=Север\r\n");
    QVERIFY(form()->tbEditFSClick().ok());
    QCOMPARE(itemsOf(fsName()), QStringList{QString::fromUtf8("Север")});
    type(fsName(), QString::fromUtf8("Север"));
    child<QLineEdit>("descfsEdit")->setText(QString::fromUtf8("Холодно Ω"));
    QVERIFY(fs()->saveFsBtnClick().ok());
    QVERIFY(readFile("battlefs.ini").contains("[Север]\r\nDescription=Холодно Ω\r\n"));
}

// kBattleIni is plain ASCII, and these messages show that such a file is held to Windows-1252 and
// not turned into UTF-8 to fit the text. Each field has its own wording in the message.
void CampaignPanelsTest::characterTheFileCannotHoldIsRefused_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("message");
    QTest::newRow("description")
        << "descEdit"
        << QString::fromUtf8(
               "The description holds \"Ж\" (U+0416), which a Windows-1252 file "
               "cannot hold.");
    QTest::newRow("map") << "mapEdit"
                         << QString::fromUtf8(
                                "The map file holds \"Ж\" (U+0416), which a "
                                "Windows-1252 file cannot hold.");
    QTest::newRow("final movie")
        << "movieEdit"
        << QString::fromUtf8(
               "The final movie holds \"Ж\" (U+0416), which a Windows-1252 file "
               "cannot hold.");
    QTest::newRow("name") << "battleCombo"
                          << QString::fromUtf8(
                                 "The campaign name holds \"Ж\" (U+0416), which a "
                                 "Windows-1252 file cannot hold.");
}

void CampaignPanelsTest::characterTheFileCannotHoldIsRefused() {
    QFETCH(QString, field);
    QFETCH(QString, message);
    QVERIFY(form()->tbEditTSClick().ok());
    type(tsName(), "Desert Storm");
    // None of the four letters exists in Windows-1252, but the message names only the first one,
    // "Ж".
    const QString cyrillic = QString::fromUtf8("Жара");
    if (field == "battleCombo") {
        // The name has to be typed over the old one to trigger a read, while the other fields can
        // simply be set.
        tsName()->lineEdit()->selectAll();
        type(tsName(), cyrillic);
        // A name the file cannot hold names no campaign: the fields show the defaults.
        QCOMPARE(child<QLineEdit>("mapEdit")->text(), QString());
    } else {
        // The temporary from toLatin1() lives until the end of the full statement, so the pointer
        // stays valid while child() and setText() run.
        child<QLineEdit>(field.toLatin1().constData())->setText(cyrillic);
    }
    child<QPushButton>("saveBtn")->click();
    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown[0].text, message);
    QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Stop);
    QCOMPARE(readFile("battle.ini"), kBattleIni);
    // A successful save would have emptied the name, so text still in the box shows that no reload
    // took place.
    QVERIFY(!tsName()->currentText().isEmpty());
}

void CampaignPanelsTest::utf16FileIsRefusedWhateverTheText() {
    // The length is given because the text contains zero bytes, at which a plain C string would
    // end. It is the byte order mark FF FE and five two-byte characters, 2 + 10 = 12.
    const QByteArray utf16("\xFF\xFE[\0B\0]\0\r\0\n\0", 12);
    writeFile("battlefs.ini", utf16);
    // The status is kept and not required to be ok: opening reports the refusal through it and
    // shows no box of its own, which the count of boxes below confirms. The panel is shown all the
    // same.
    const rv2::Status opened = form()->tbEditFSClick();
    QVERIFY(fs()->isVisible());
    type(fsName(), "Ice");
    child<QLineEdit>("descfsEdit")->setText(QString::fromUtf8("Холодно"));
    child<QPushButton>("saveFsBtn")->click();
    const QString refused = "\"" + file("battlefs.ini") +
                            "\" is UTF-16 text, which Ravelin 2 cannot edit. Save it as UTF-8 or "
                            "Windows-1252 first.";
    QCOMPARE(QString::fromStdString(opened.message()), refused);
    QCOMPARE(dialogs->shown.size(), 4);  // three keystrokes read, then the save
    for (const FakeDialogs::Shown& shown : dialogs->shown) {
        QCOMPARE(shown.text, refused);
        QCOMPARE(shown.icon, Dialogs::Icon::Stop);
    }
    QCOMPARE(readFile("battlefs.ini"), utf16);
}

void CampaignPanelsTest::clearForCloseEmptiesAndHides() {
    QVERIFY(form()->tbEditTSClick().ok());
    type(tsName(), "Desert Storm");
    ts()->clearForClose();
    QVERIFY(ts()->isHidden());
    QCOMPARE(tsName()->count(), 0);
    QCOMPARE(ts()->campaignName(), QString());
    for (const char* name : {"mapEdit", "movieEdit", "descEdit"}) {
        QCOMPARE(child<QLineEdit>(name)->text(), QString());
    }
    // The CD row is not cleared: "Desert Storm" has CD=0, so row 1 stays selected, and on the
    // Firestorm panel row 3 stays from "Ice Cap". The addon box, in contrast, is unchecked.
    QCOMPARE(selectedRow(child<QListWidget>("ListBox1")), 1);

    QVERIFY(form()->tbEditFSClick().ok());
    type(fsName(), "Ice Cap");
    fs()->clearForClose();
    QVERIFY(fs()->isHidden());
    QCOMPARE(fsName()->count(), 0);
    QCOMPARE(fs()->campaignName(), QString());
    QCOMPARE(child<QLineEdit>("mapFsEdit")->text(), QString());
    QCOMPARE(child<QLineEdit>("descfsEdit")->text(), QString());
    QVERIFY(!child<QCheckBox>("addonBox")->isChecked());
    QCOMPARE(selectedRow(child<QListWidget>("ListBox2")), 3);
    QCOMPARE(dialogs->shown.size(), 0);
}

// Supplies main() and the application object. The moc output is included after it because the
// Q_OBJECT class is defined in this source file and not in a header, and the generated code needs
// the full class above it.
QTEST_MAIN(CampaignPanelsTest)
#include "campaign_panels_test.moc"
