/*
 * Lets the user keep a list of database connections. FConnDatArray is filled from the store on the
 * first show, and each row of the list carries its index in that array in a hidden column.
 * Choosing a row copies the entry into the fields. The test button connects with what the fields
 * hold, through the program's one connection record, and a good answer unlocks the apply button.
 * Applying builds a new entry from the fields, puts it at the selected index or at the end, and
 * writes the whole array. DBPassword holds the real password beside an edit that shows a mask.
 */
#include "core/startup/form_dbeinstellungen.h"

#include "core/data/dm.h"
#include "core/startup/form_login.h"
#include "platform/application.h"
#include "platform/screenfit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTreeWidget>

namespace {

// Hidden column with the entry's index in FConnDatArray as text; it has to stay below the column
// count of 4 set in build().
const int ColumnSektion = 3;
const QString HostedServer = QStringLiteral("db.quorvel.example");

} // namespace

// Builds the widgets but reads nothing; the store is read by FormShow on the first show event.
TFORM_DBEINSTELLUNGEN::TFORM_DBEINSTELLUNGEN(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FORM_DBEINSTELLUNGEN"));
    build();
}

TFORM_DBEINSTELLUNGEN::~TFORM_DBEINSTELLUNGEN() = default;

TModalResult TFORM_DBEINSTELLUNGEN::ShowModal()
{
    return exec();
}

// Creates and connects the widgets and leaves the fields and the edit and delete buttons disabled,
// as nothing is selected yet.
void TFORM_DBEINSTELLUNGEN::build()
{
    setWindowTitle(QStringLiteral("Datenbank-Einstellungen"));
    // Sizes follow the texts in the fonts in use: layouts, no fixed geometry. The list above the
    // fields, so that the fields have the dialog's whole width: a server may be a socket's path of
    // up to 107 characters.
    auto* root = new QVBoxLayout(this);

    root->addWidget(new QLabel(QStringLiteral("Datenbank-Liste"), this));
    ListView_DB = new QTreeWidget(this);
    ListView_DB->setObjectName(QStringLiteral("ListView_DB"));
    ListView_DB->setRootIsDecorated(false);
    ListView_DB->setColumnCount(4);
    ListView_DB->setHeaderLabels({QString(), QStringLiteral("Name der Verbindung"),
                                  QStringLiteral("Beschreibung"), QStringLiteral("Sektion")});
    ListView_DB->setColumnHidden(ColumnSektion, true);
    QHeaderView* header = ListView_DB->header();
    header->setMinimumSectionSize(20);
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->resizeSection(0, 24);
    header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // Room for the tick column of 24 pixels, the two visible headings, the frame on either side
    // and 8 pixels to spare.
    ListView_DB->setMinimumWidth(24 + header->sectionSizeHint(1) + header->sectionSizeHint(2) +
                                 2 * ListView_DB->frameWidth() + 8);
    root->addWidget(ListView_DB, 1);
    // The signal also comes when a selection goes away; the fields then keep their text.
    connect(ListView_DB, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (SelectedIndex() >= 0)
            ListView_DBSelectItem();
    });

    auto button = [this](QBoxLayout* line, const QString& caption, const char* name) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        // Push buttons in a QDialog are auto-default otherwise, and Enter in one of the edits
        // would press one of them.
        b->setAutoDefault(false);
        line->addWidget(b);
        return b;
    };
    auto* editLine = new QHBoxLayout;
    BitBtn_Neu = button(editLine, QStringLiteral("Neue Verbindung"), "BitBtn_Neu");
    BitBtn_Bearbeiten = button(editLine, QStringLiteral("Verbindung bearbeiten"), "BitBtn_Bearbeiten");
    BitBtn_Loeschen = button(editLine, QStringLiteral("Verbindung löschen"), "BitBtn_Loeschen");
    editLine->addStretch(1);
    root->addLayout(editLine);

    auto* group = new QGroupBox(QStringLiteral("Datenbank-Einstellungen"), this);
    auto* fields = new QGridLayout(group);
    // The editors keep their width; the column beside them takes what the dialog has over.
    fields->setColumnStretch(2, 1);
    // The row count is read before the label goes in, so label and editor share one new row at the
    // end of the grid.
    auto row = [&](const QString& caption, QWidget* editor) {
        const int r = fields->rowCount();
        fields->addWidget(new QLabel(caption, group), r, 0);
        editor->setParent(group);
        editor->setMinimumWidth(190);
        fields->addWidget(editor, r, 1);
    };
    ComboBox_Treiber = new QComboBox;
    ComboBox_Treiber->setObjectName(QStringLiteral("ComboBox_Treiber"));
    ComboBox_Treiber->addItems({DriverODBC351, DriverODBC51});
    row(QStringLiteral("Treiber"), ComboBox_Treiber);
    Edit_Bezeichnung = new QLineEdit;
    row(QStringLiteral("Bezeichnung"), Edit_Bezeichnung);
    Edit_Server = new QLineEdit(group);
    // The server on a line of its own below its label, over the group's whole width.
    {
        // Takes two rows, r for the label and r + 1 for the edit, both across all three columns;
        // the next call of row() continues below them.
        const int r = fields->rowCount();
        fields->addWidget(new QLabel(QStringLiteral("Datenbankserver"), group), r, 0, 1, 3);
        fields->addWidget(Edit_Server, r + 1, 0, 1, 3);
    }
    Edit_Port = new QLineEdit;
    // The pattern admits digits and also an empty text, so the port can be cleared while typing;
    // the test button is what insists on a value.
    Edit_Port->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), Edit_Port));
    row(QStringLiteral("Port"), Edit_Port);
    Edit_DBName = new QLineEdit;
    row(QStringLiteral("Datenbankname"), Edit_DBName);
    Edit_DBUser = new QLineEdit;
    row(QStringLiteral("DB-Benutzername"), Edit_DBUser);
    Edit_DBPasswort = new QLineEdit;
    Edit_DBPasswort->setEchoMode(QLineEdit::Password);
    row(QStringLiteral("DB-Passwort"), Edit_DBPasswort);
    Edit_Beschreibung = new QLineEdit;
    row(QStringLiteral("Beschreibung"), Edit_Beschreibung);
    CheckBox_Standard = new QCheckBox(QStringLiteral("Standard-Datenbank"), group);
    fields->addWidget(CheckBox_Standard, fields->rowCount(), 1);
    root->addWidget(group);

    Edit_Bezeichnung->setObjectName(QStringLiteral("Edit_Bezeichnung"));
    Edit_Server->setObjectName(QStringLiteral("Edit_Server"));
    Edit_Port->setObjectName(QStringLiteral("Edit_Port"));
    Edit_DBName->setObjectName(QStringLiteral("Edit_DBName"));
    Edit_DBUser->setObjectName(QStringLiteral("Edit_DBUser"));
    Edit_DBPasswort->setObjectName(QStringLiteral("Edit_DBPasswort"));
    Edit_Beschreibung->setObjectName(QStringLiteral("Edit_Beschreibung"));
    CheckBox_Standard->setObjectName(QStringLiteral("CheckBox_Standard"));

    auto* actionLine = new QHBoxLayout;
    actionLine->addStretch(1);
    BitBtn_Testen = button(actionLine, QStringLiteral("Verbindung &testen"), "BitBtn_Testen");
    BitBtn_Uebernehmen = button(actionLine, QStringLiteral("Über&nehmen"), "BitBtn_Uebernehmen");
    BitBtn_Schliessen = button(actionLine, QStringLiteral("&Schließen"), "BitBtn_Schliessen");
    root->addLayout(actionLine);

    Edit_Server->setMinimumWidth(190);
    resize(sizeHint().expandedTo(QSize(640, 420)));

    // editingFinished comes on Enter and when the edit loses the focus; from then on the password
    // is in DBPassword and the edit shows the mask.
    connect(Edit_DBPasswort, &QLineEdit::editingFinished, this, [this] { Edit_DBPasswortExit(); });
    // activated is raised by a choice of the user, not by setCurrentText, so loading an entry into
    // the fields does not reset its port.
    connect(ComboBox_Treiber, qOverload<int>(&QComboBox::activated), this,
            [this](int) { ComboBox_TreiberCloseUp(); });
    connect(BitBtn_Neu, &QPushButton::clicked, this, [this] { BitBtn_NeuClick(); });
    connect(BitBtn_Bearbeiten, &QPushButton::clicked, this, [this] { BitBtn_BearbeitenClick(); });
    connect(BitBtn_Loeschen, &QPushButton::clicked, this, [this] { BitBtn_LoeschenClick(); });
    // BitBtn_TestenClick handles EDatabaseError itself; other exceptions pass on to CallGuarded.
    connect(BitBtn_Testen, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { BitBtn_TestenClick(); }); });
    connect(BitBtn_Uebernehmen, &QPushButton::clicked, this, [this] { BitBtn_UebernehmenClick(); });
    // Closing writes nothing, so an entry deleted since the last apply is still in the store.
    connect(BitBtn_Schliessen, &QPushButton::clicked, this, [this] { done(mrClose); });

    setFieldsEnabled(false);
    BitBtn_Bearbeiten->setEnabled(false);
    BitBtn_Loeschen->setEnabled(false);
}

// Qt sends a show event each time the dialog is shown; m_shown limits the set-up to the first one
// and is set before the work begins.
void TFORM_DBEINSTELLUNGEN::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        // The server field grows with its text up to the room the dialog has for it on the smallest
        // screen: the screen less the window's frame and what the dialog puts beside the field,
        // which spans the dialog's width.
        WidenLineEditToItsText(Edit_Server, 190,
                               SmallestScreen.width() - PlannedWindowFrame.left() -
                                   PlannedWindowFrame.right() - (width() - Edit_Server->width()));
        FormShow();
    }
}

// Reads the store and selects the first entry. If the read throws, the function ends there with
// m_readFailed still true, and BitBtn_UebernehmenClick then refuses to write.
void TFORM_DBEINSTELLUNGEN::FormShow()
{
    BitBtn_Uebernehmen->setEnabled(false);
    // Puts the standard port into the field for an empty list; with an entry present, the
    // selection below replaces it.
    ComboBox_TreiberCloseUp();
    // Until the store has been read completely, writing it would drop what could not be read.
    m_readFailed = true;
    ParseQuorvelRegistryKey(FConnDatArray);
    m_readFailed = false;
    fillList();
    // The signals of the list are live again after fillList, so this selection fills the fields
    // and enables the edit and delete buttons.
    if (ListView_DB->topLevelItemCount() > 0)
        ListView_DB->setCurrentItem(ListView_DB->topLevelItem(0));
    ListView_DB->setFocus();
}

// Rebuilds the rows from FConnDatArray and leaves none selected. It has to follow each change of
// the array, because the indexes in the hidden column would otherwise point at the wrong entries.
void TFORM_DBEINSTELLUNGEN::fillList()
{
    // Keeps the rebuild from raising itemSelectionChanged, so that the fields are not touched by
    // it.
    const QSignalBlocker block(ListView_DB);
    ListView_DB->clear();
    for (size_t i = 0; i < FConnDatArray.size(); ++i) {
        const TDBConnectionData& d = *FConnDatArray[i];
        auto* item = new QTreeWidgetItem(ListView_DB);
        item->setCheckState(0, d.FDefaultDB ? Qt::Checked : Qt::Unchecked);
        item->setText(1, d.FIdentifier);
        item->setText(2, d.FDescription);
        item->setText(ColumnSektion, QString::number(i));
    }
    // Without a selection SelectedIndex() gives -1, which makes the next apply append an entry
    // instead of replacing one.
    ListView_DB->clearSelection();
    ListView_DB->setCurrentItem(nullptr);
}

// Turns the selected row into an array index by way of the hidden column. With three entries the
// text "2" gives 2, while "3" or a text that is no number gives -1.
int TFORM_DBEINSTELLUNGEN::SelectedIndex() const
{
    const QList<QTreeWidgetItem*> selected = ListView_DB->selectedItems();
    if (selected.isEmpty())
        return -1;
    bool ok = false;
    const int index = selected.first()->text(ColumnSektion).toInt(&ok);
    return ok && index >= 0 && size_t(index) < FConnDatArray.size() ? index : -1;
}

// Copies the selected entry into the fields without unlocking them; that takes
// BitBtn_BearbeitenClick.
void TFORM_DBEINSTELLUNGEN::ListView_DBSelectItem()
{
    const int index = SelectedIndex();
    if (index < 0)
        return;
    const TDBConnectionData& d = *FConnDatArray[size_t(index)];
    // The combo box is not editable: a driver name that is not among its items leaves the choice
    // as it was.
    ComboBox_Treiber->setCurrentText(d.FDriver);
    Edit_Bezeichnung->setText(d.FIdentifier);
    Edit_Beschreibung->setText(d.FDescription);
    Edit_Server->setText(d.FHost);
    Edit_Port->setText(d.FPort);
    Edit_DBName->setText(d.FDatabase);
    Edit_DBUser->setText(d.FUser);
    DBPassword = d.FPassword;
    // Has to be exactly PasswordMask, since Edit_DBPasswortExit recognises an unchanged password
    // by comparing with it.
    Edit_DBPasswort->setText(PasswordMask);
    CheckBox_Standard->setChecked(d.FDefaultDB);
    BitBtn_Bearbeiten->setEnabled(true);
    BitBtn_Loeschen->setEnabled(true);
}

// Moves a typed password from the edit to DBPassword and masks the edit. The mask itself means
// "unchanged", so a second call does nothing; any other text, an empty one too, replaces the
// password.
void TFORM_DBEINSTELLUNGEN::Edit_DBPasswortExit()
{
    if (Edit_DBPasswort->text() == PasswordMask)
        return;
    DBPassword = Edit_DBPasswort->text();
    Edit_DBPasswort->setText(PasswordMask);
}

// Both drivers talk to MySQL, whose standard port is 3306; choosing a driver replaces a port typed
// before.
void TFORM_DBEINSTELLUNGEN::ComboBox_TreiberCloseUp()
{
    Edit_Port->setText(QStringLiteral("3306"));
}

// Empties the fields but leaves the driver and the list alone. DBPassword goes too, or the
// password of the entry shown before would stay behind the empty edit.
void TFORM_DBEINSTELLUNGEN::clearFields()
{
    for (QLineEdit* e : {Edit_Bezeichnung, Edit_Server, Edit_Port, Edit_DBName, Edit_DBUser, Edit_DBPasswort,
                         Edit_Beschreibung})
        e->clear();
    DBPassword.clear();
    CheckBox_Standard->setChecked(false);
}

// Locks or unlocks the input fields alone; the buttons are switched by the handlers. The casts
// give the braced list one common element type.
void TFORM_DBEINSTELLUNGEN::setFieldsEnabled(bool Enabled)
{
    for (QWidget* w : {static_cast<QWidget*>(ComboBox_Treiber), static_cast<QWidget*>(Edit_Bezeichnung),
                       static_cast<QWidget*>(Edit_Server), static_cast<QWidget*>(Edit_Port),
                       static_cast<QWidget*>(Edit_DBName), static_cast<QWidget*>(Edit_DBUser),
                       static_cast<QWidget*>(Edit_DBPasswort), static_cast<QWidget*>(Edit_Beschreibung),
                       static_cast<QWidget*>(CheckBox_Standard)})
        w->setEnabled(Enabled);
}

// Prepares the fields for a new entry. fillList drops the selection, so that applying appends.
void TFORM_DBEINSTELLUNGEN::BitBtn_NeuClick()
{
    clearFields();
    setFieldsEnabled(false);
    ComboBox_Treiber->setCurrentText(DriverODBC51);
    CheckBox_Standard->setChecked(false);
    BitBtn_Bearbeiten->setEnabled(false);
    BitBtn_Loeschen->setEnabled(false);
    BitBtn_Uebernehmen->setEnabled(false);
    fillList();
    setFieldsEnabled(true);
    // Comes after clearFields, which has emptied the port.
    Edit_Port->setText(QStringLiteral("3306"));
    // Needs the fields enabled first, as a disabled widget does not take the focus.
    Edit_Bezeichnung->setFocus();
}

// Keeps the selection, so that applying replaces the entry at the same index.
void TFORM_DBEINSTELLUNGEN::BitBtn_BearbeitenClick()
{
    setFieldsEnabled(true);
}

// Takes the entry out of FConnDatArray; the store keeps it until the array is written by
// BitBtn_UebernehmenClick.
void TFORM_DBEINSTELLUNGEN::BitBtn_LoeschenClick()
{
    const int index = SelectedIndex();
    if (index < 0)
        return;
    // Later entries move down by one: after deleting index 1, the former 2 is 1. fillList below
    // renumbers the rows to match.
    FConnDatArray.erase(FConnDatArray.begin() + index);
    clearFields();
    setFieldsEnabled(false);
    BitBtn_Bearbeiten->setEnabled(false);
    BitBtn_Loeschen->setEnabled(false);
    fillList();
}

// Checks the fields, fills the program's connection record from them and connects. It tests what
// the fields show, whether or not that has been applied to the list.
void TFORM_DBEINSTELLUNGEN::BitBtn_TestenClick()
{
    const QList<QPair<QString, QLineEdit*>> required{
        {QStringLiteral("Bezeichnung"), Edit_Bezeichnung},
        {QStringLiteral("Datenbankserver"), Edit_Server},
        {QStringLiteral("Port"), Edit_Port},
        {QStringLiteral("Datenbankname"), Edit_DBName},
        {QStringLiteral("Datenbank-User"), Edit_DBUser},
        {QStringLiteral("Datenbank-Passwort"), Edit_DBPasswort},
    };
    QStringList empty;
    QLineEdit* lastEmpty = nullptr;
    // The message names the empty fields in this order and the focus goes to the last of them.
    // With server and port empty it names "Datenbankserver, Port" and goes to the port.
    for (const auto& [name, edit] : required) {
        if (edit->text().isEmpty()) {
            empty << name;
            lastEmpty = edit;
        }
    }
    if (!empty.isEmpty()) {
        if (empty.size() == 1)
            ShowMessage(QStringLiteral("Das Feld ") + empty.first() +
                        QStringLiteral(" muss ausgefüllt sein!"));
        else
            ShowMessage(QStringLiteral("Die Felder ") + empty.join(QStringLiteral(", ")) +
                        QStringLiteral(" müssen ausgefüllt sein!"));
        // The test button works with locked fields too, and those cannot take the focus.
        if (lastEmpty->isEnabled())
            lastEmpty->setFocus();
        return;
    }
    // A password typed just now counts even when the edit still has the focus.
    Edit_DBPasswortExit();

    // A reference to the program-wide record, not a copy: the values stay in it after the test
    // until FillDBConnection sets it again.
    TDBConnection& record = DBConnection();
    record.DBDriver = ComboBox_Treiber->currentText();
    if (record.DBDriver == DriverODBC351) {
        record.Provider = QStringLiteral("MSDASQL.1");
        record.ExtProp = QStringLiteral("DRIVER={") + record.DBDriver + QLatin1Char('}');
        record.Option = QStringLiteral("526597");
    } else if (record.DBDriver == DriverODBC51) {
        record.Provider = QStringLiteral("MSDASQL.1");
        record.ExtProp = QStringLiteral("DRIVER=") + record.DBDriver;
        // Removes the option that an earlier test with the 3.51 driver may have left in the
        // record.
        record.Option.clear();
    }
    record.Hostname = Edit_Server->text();
    record.Port = Edit_Port->text();
    record.DBUsername = Edit_DBUser->text();
    // Not the text of the edit, which is the mask by now.
    record.DBPasswd = DBPassword;
    record.DBName = Edit_DBName->text();
    try {
        if (ConnectDatabase(record)) {
            // Asks the server for one row, so that success means an answered query and not merely
            // an open connection.
            const TSqlRows rows = DM->ADOConnection.Select(QStringLiteral("SELECT NOW()"));
            if (rows.Rows.size() == 1) {
                MessageDlg(QStringLiteral("Datenbankverbindung erfolgreich hergestellt!."), mtInformation,
                           mbOK);
                BitBtn_Uebernehmen->setEnabled(true);
            } else {
                ShowMessage(QStringLiteral("Fehlerhafte Verbindungsdaten!"));
            }
        }
    } catch (const EDatabaseError& e) {
        MessageDlg(QStringLiteral("Überprüfen Sie die Datenbank Verbindungseinstellungen!\r\n\r\n") +
                       e.Message() + QStringLiteral("\r\rErrorCode: ") + QString::number(e.NativeError()),
                   mtError, mbOK);
    }
}

// Turns the fields into an entry, puts it into FConnDatArray and writes the array, then locks the
// dialog's fields until the next choice.
void TFORM_DBEINSTELLUNGEN::BitBtn_UebernehmenClick()
{
    if (m_readFailed) {
        MessageDlg(QStringLiteral("Die gespeicherten Datenbankverbindungen konnten nicht gelesen werden.\r\n"
                                  "Damit keine Verbindung verloren geht, wird nichts gespeichert."),
                   mtError, mbOK);
        return;
    }
    Edit_DBPasswortExit();
    // Takes the mark from the other entries first, so that the new one is the sole default.
    // Without the tick their marks stay as they are.
    if (CheckBox_Standard->isChecked()) {
        for (auto& d : FConnDatArray)
            d->FDefaultDB = false;
    }
    auto data = std::make_unique<TDBConnectionData>(
        ComboBox_Treiber->currentText(), Edit_Bezeichnung->text(), Edit_Beschreibung->text(),
        Edit_Server->text(), Edit_Port->text(), Edit_DBName->text(), Edit_DBUser->text(), DBPassword,
        CheckBox_Standard->isChecked());
    // Has to be read before fillList clears the selection. Replacing an element also frees the
    // entry it held.
    const int index = SelectedIndex();
    if (index < 0)
        FConnDatArray.push_back(std::move(data));
    else
        FConnDatArray[size_t(index)] = std::move(data);
    fillList();
    // The result is not used here, because WriteDBConnections reports a failure itself.
    WriteDBConnections(FConnDatArray);
    clearFields();
    setFieldsEnabled(false);
    BitBtn_Uebernehmen->setEnabled(false);
    // Makes the user choose a location again, since the connections behind the choice may have
    // changed.
    if (FORM_LOGIN)
        FORM_LOGIN->ResetStandortChoice();
}

// Fills name, server, database and user from one number: "12" gives the database "usr_web12_1" and
// the user "web12". Cancelling either question changes nothing; the password is left to the user.
void TFORM_DBEINSTELLUNGEN::FillHostedPresets()
{
    if (MessageDlg(QStringLiteral("Voreinstellungen für eine gehostete Datenbank eintragen?"), mtConfirmation,
                   mbYesNo) != mrYes)
        return;
    QString number;
    if (!InputQuery(QStringLiteral("DB-Nummer"), QStringLiteral("Nummer der Datenbank"), number))
        return;
    Edit_Bezeichnung->setText(QStringLiteral("Quorvel"));
    Edit_Server->setText(HostedServer);
    Edit_DBName->setText(QStringLiteral("usr_web") + number + QStringLiteral("_1"));
    Edit_DBUser->setText(QStringLiteral("web") + number);
    Edit_DBPasswort->setFocus();
}

// F2 ends here; other keys go on to QDialog, which closes on Escape.
void TFORM_DBEINSTELLUNGEN::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F2) {
        FillHostedPresets();
        return;
    }
    QDialog::keyPressEvent(event);
}
