/*
 * Builds the controls that both campaign panels share and carries out their commands on the
 * campaign list file. A click or name change passes through runCommand to a handler of the derived
 * class, which calls one of the protected commands here. Each file command works out the path anew
 * and makes its own FileCodec, so a changed project or encoding is picked up by the next command.
 * Text is converted at this boundary, and the derived class adds its own field through three
 * virtual methods. Controls are filled or the file is written only after the steps that can fail
 * before it have succeeded.
 */
#include "campaign/campaign_panel.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <utility>

#include "campaign/campaign_name_box.h"
#include "campaign/file_codec.h"
#include "campaign/map_open_dialog.h"
#include "core/paths.h"
#include "ui/dialogs.h"

namespace {

const QString kSavedSuffix = QStringLiteral(" saved!");
const QString kDeletedSuffix = QStringLiteral(" deleted!");

// The views refer to string literals, so their data ends in a null character; the message in
// removeNamedCampaign() relies on that.
std::string_view fileNameOf(rv2::CampaignKind kind) {
    return kind == rv2::CampaignKind::TiberianSun ? "battle.ini" : "battlefs.ini";
}

}  // namespace

CampaignPanel::CampaignPanel(rv2::CampaignKind kind, const PanelNames& names,
                             PanelServices services, std::function<rv2::Status()> openPanel,
                             QWidget* parent)
    : QFrame(parent),
      openPanel_(std::move(openPanel)),
      kind_(kind),
      services_(std::move(services)) {
    // The virtual methods for the own field are not called during construction, because the
    // derived part does not exist yet. The derived constructor adds its field and connects the
    // handlers.
    setObjectName(QString::fromLatin1(names.panel));
    addLabel(names.heading, names.headingCaption, 8, 8);
    addLabel(names.campaignLabel, QStringLiteral("Campaign:"), 24, 40);
    addLabel(names.cdLabel, QStringLiteral("CD:"), 24, 64);
    addLabel(names.mapLabel, QStringLiteral("Map file:"), 24, 144);
    addLabel(names.descriptionLabel, QStringLiteral("Description:"), 24, 224);

    nameBox_ = new CampaignNameBox(this);
    nameBox_->setObjectName(QString::fromLatin1(names.nameBox));
    nameBox_->setGeometry(104, 32, 265, 21);

    cdList_ = new QListWidget(this);
    cdList_->setObjectName(QString::fromLatin1(names.cdList));
    cdList_->setGeometry(104, 64, 329, 57);
    cdList_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The row number is the CD position that saving stores and reading selects, so the rows must
    // keep the order of kCdRowTexts.
    for (std::string_view row : rv2::kCdRowTexts) {
        cdList_->addItem(QString::fromLatin1(row.data(), static_cast<qsizetype>(row.size())));
    }

    // Without a layout the edges are kept by hand: the edit ends at 104 + 265 = 369, and Browse
    // runs from 376 to 376 + 57 = 433, the same right edge as the full-width fields, 104 + 329.
    mapEdit_ = addLineEdit(names.mapEdit, QRect(104, 136, 265, 21));
    browseButton_ =
        addButton(names.browseButton, QStringLiteral("Browse"), QRect(376, 136, 57, 21));
    descriptionEdit_ = addLineEdit(names.descriptionEdit, QRect(104, 216, 329, 21));
    removeButton_ = addButton(names.removeButton, QStringLiteral("Remove"), QRect(376, 32, 57, 21));
    saveButton_ = addButton(names.saveButton, QStringLiteral("Save current campaign"),
                            QRect(304, 256, 129, 25));
    // The panel starts hidden, as clearForClose() leaves it, until it is opened.
    hide();
}

QLabel* CampaignPanel::addLabel(const char* name, const QString& caption, int left, int top) {
    auto* label = new QLabel(caption, this);
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    label->adjustSize();
    return label;
}

QLineEdit* CampaignPanel::addLineEdit(const char* name, const QRect& geometry) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(geometry);
    return edit;
}

QPushButton* CampaignPanel::addButton(const char* name, const QString& caption,
                                      const QRect& geometry) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    return button;
}

void CampaignPanel::connectClick(QPushButton* button, std::function<rv2::Status()> handler) {
    // The lambda owns the handler, and with the panel as context the connection ends when the
    // panel is destroyed. The handler's status goes to runCommand instead of being lost in the
    // signal.
    connect(button, &QPushButton::clicked, this,
            [this, handler = std::move(handler)] { services_.runCommand(handler); });
}

void CampaignPanel::connectNameChange(std::function<rv2::Status()> handler) {
    connect(nameBox_, &CampaignNameBox::nameChanged, this,
            [this, handler = std::move(handler)] { services_.runCommand(handler); });
}

void CampaignPanel::setTabOrder(std::initializer_list<QWidget*> controls) {
    QWidget* previous = nullptr;
    for (QWidget* control : controls) {
        if (previous != nullptr) {
            // The class name is needed: this method hides the one of QWidget. Neighbours are
            // linked in pairs, so A, B, C gives A to B and then B to C.
            QWidget::setTabOrder(previous, control);
        }
        previous = control;
    }
}

QString CampaignPanel::campaignName() const {
    return nameBox_->currentText();
}

void CampaignPanel::clearForClose() {
    // Emptying the box from code emits no nameChanged(), so closing does not read a campaign into
    // the fields being cleared.
    nameBox_->empty();
    mapEdit_->clear();
    descriptionEdit_->clear();
    emptyOwnField();
    hide();
}

std::string CampaignPanel::filePath() const {
    // File dialogs give "/" on every platform; the path rules split at the native separator.
    return rv2::workspaceCopy(QDir::toNativeSeparators(services_.projectPath()).toStdString(),
                              fileNameOf(kind_));
}

rv2::Status CampaignPanel::loadNames() {
    const std::string path = filePath();
    FileCodec codec(services_.fileSystem, path);
    const rv2::Result<std::vector<std::string>> names =
        rv2::listCampaigns(services_.fileSystem, path);
    // Returning before setNames() keeps the previous list when the file cannot be listed.
    if (!names) {
        return names.error();
    }
    QStringList list;
    list.reserve(static_cast<qsizetype>(names->size()));
    for (const std::string& name : *names) {
        list.append(codec.shown(name));
    }
    nameBox_->setNames(list);
    return {};
}

rv2::Status CampaignPanel::readNamedCampaign() {
    const std::string path = filePath();
    FileCodec codec(services_.fileSystem, path);
    // A name the file's encoding cannot hold names none of its campaigns.
    const rv2::Result<std::string> name = codec.stored(campaignName(), "The campaign name");
    // A name that cannot be encoded shows the default record instead of an error, since this runs
    // on every keystroke and an error box would interrupt the typing.
    const rv2::Result<rv2::CampaignRecord> record =
        name ? rv2::readCampaign(services_.fileSystem, kind_, path, *name)
             : rv2::Result<rv2::CampaignRecord>(rv2::defaultCampaignRecord(kind_));
    if (!record) {
        return record.error();
    }
    // A code without a matching row leaves the selected row as it was.
    if (const std::optional<int> position = rv2::cdPositionFromCode(record->cd)) {
        cdList_->setCurrentRow(*position);
    }
    mapEdit_->setText(codec.shown(record->scenario));
    descriptionEdit_->setText(codec.shown(record->description));
    showOwnField(*record, codec);
    return {};
}

rv2::Status CampaignPanel::saveNamedCampaign() {
    const QString displayName = campaignName();
    // An empty name is turned away before the file is touched. The dereference relies on
    // campaignNameProblem() having a message for the empty text.
    if (displayName.isEmpty()) {
        return rv2::Error{*rv2::campaignNameProblem("")};
    }
    const std::string path = filePath();
    FileCodec codec(services_.fileSystem, path);
    const rv2::Result<std::string> name = codec.stored(displayName, "The campaign name");
    if (!name) {
        return name.error();
    }
    rv2::CampaignValues values;
    const QList<QListWidgetItem*> selected = cdList_->selectedItems();
    // With no row selected, cdPosition keeps the default of CampaignValues.
    if (!selected.isEmpty()) {
        values.cdPosition = cdList_->row(selected.front());
    }
    rv2::Result<std::string> scenario = codec.stored(mapEdit_->text(), "The map file");
    if (!scenario) {
        return scenario.error();
    }
    values.scenario = std::move(*scenario);
    rv2::Result<std::string> description =
        codec.stored(descriptionEdit_->text(), "The description");
    if (!description) {
        return description.error();
    }
    values.description = std::move(*description);
    // The own field is the last to be converted. Any text that the encoding cannot hold has ended
    // the command by now, so saveCampaign() gets either all the values or no call.
    if (rv2::Status own = storeOwnField(codec, values); !own) {
        return own;
    }
    if (rv2::Status saved = rv2::saveCampaign(services_.fileSystem, kind_, path, *name, values);
        !saved) {
        return saved;
    }
    // The message uses the Unicode name, not the encoded one, which may hold bytes that are not
    // UTF-8.
    services_.dialogs.plain(displayName + kSavedSuffix);
    return {};
}

rv2::Status CampaignPanel::removeNamedCampaign() {
    const QString displayName = campaignName();
    const std::string path = filePath();
    FileCodec codec(services_.fileSystem, path);
    const rv2::Result<std::string> name = codec.stored(displayName, "The campaign name");
    if (!name) {
        return name.error();
    }
    // The check takes the encoded name, the same text that is looked up and removed below.
    if (std::optional<std::string> problem = rv2::campaignNameProblem(*name)) {
        return rv2::Error{std::move(*problem)};
    }
    // Only a name the file holds is removed; another, typed or left over, is said so.
    const rv2::Result<bool> held = rv2::holdsCampaign(services_.fileSystem, path, *name);
    if (!held) {
        return held.error();
    }
    if (!*held) {
        // Both arguments go into one arg() call, which fills the places in a single pass; a
        // campaign name containing "%2" is therefore shown as it is and not replaced by the file
        // name.
        services_.dialogs.message(
            QStringLiteral("%1 is not in %2, so nothing was removed.")
                .arg(displayName, QString::fromLatin1(fileNameOf(kind_).data())),
            QStringLiteral("Ravelin 2"), Dialogs::Icon::Information);
        // This counts as success, so no error box follows the message, and the name stays in the
        // box for correcting.
        return {};
    }
    if (rv2::Status removed = rv2::removeCampaign(services_.fileSystem, path, *name); !removed) {
        return removed;
    }
    services_.dialogs.plain(displayName + kDeletedSuffix);
    // The Firestorm panel keeps its text on opening, so without this the removed name would still
    // stand in the box. The list is left to the reopening.
    nameBox_->emptyText();
    return openPanel_();
}

rv2::Status CampaignPanel::browseMap() {
    // Only the field changes; the file gets the new name at the next save. A cancelled dialog
    // gives the file accepted before, or empties the field if there is none.
    mapEdit_->setText(services_.mapOpenDialog.chooseFileName(window()));
    return {};
}
