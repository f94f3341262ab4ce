/*
 * Provides the card reader page, with one block of inputs for the KVK reader and one for the CIK
 * check-in terminal. Both blocks use the same key names and differ in the ini section. Each input
 * is bound to a property; edits report it through PropertyChanged, and saving passes the full list
 * to SaveChangedProperties. The check box of a block decides through followKVK or followCIK
 * whether its inputs can be used, and this is brought up to date after construction, after loading
 * and after each toggle.
 */
#include "core/settings/frame_einstellungen_cardreader.h"

#include "core/settings/ostradevproperty.h"
#include "platform/colors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// The doubled backslash is C++ escaping, so the section name holds a single one. Since both
// readers share their key names, the section alone keeps their values apart.
const QString KVKSection = QStringLiteral("CTAPI\\KVK");
const QString KundenSection = QStringLiteral("CTAPI\\KUNDEN");

// Enabled inputs show the window colour, disabled ones the button face.
void setInputEnabled(QWidget* input, bool enabled)
{
    input->setEnabled(enabled);
    // This works on a copy of the palette and changes only the base colour. setColor without a
    // colour group sets it for the active, inactive and disabled state alike, so the button face
    // also shows on a disabled input.
    QPalette palette = input->palette();
    palette.setColor(QPalette::Base, ToQColor(enabled ? clWindow : clBtnFace));
    input->setPalette(palette);
}

QLineEdit* newEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

QLabel* newLabel(const QString& caption, QWidget* parent, const char* name)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

} // namespace

TFrame_Einstellungen_Cardreader::TFrame_Einstellungen_Cardreader(QWidget* parent)
    : TFrame_Einstellungen_Default(parent)
{
    setObjectName(QStringLiteral("Frame_Einstellungen_Cardreader"));
    auto* layout = new QVBoxLayout(Panel_Bereich);

    // The reader's check box stays outside its group, so that a disabled group can be ticked on again.
    CheckBox_KVK_Aktiv = new QCheckBox(
        QStringLiteral("KVK (Erfassung der Patientendaten von KV-Karte oder eGK)"), Panel_Bereich);
    CheckBox_KVK_Aktiv->setObjectName(QStringLiteral("CheckBox_KVK_Aktiv"));
    layout->addWidget(CheckBox_KVK_Aktiv);
    GroupBox_KVK = new QGroupBox(QStringLiteral(" KVK - Kartenlesegerät* "), Panel_Bereich);
    GroupBox_KVK->setObjectName(QStringLiteral("GroupBox_KVK"));
    auto* kvk = new QGridLayout(GroupBox_KVK);
    Label_KVK_dllName = newLabel(QStringLiteral("Name der DLL:"), GroupBox_KVK, "Label_KVK_dllName");
    Label_KVK_PortNr = newLabel(QStringLiteral("Portnummer:"), GroupBox_KVK, "Label_KVK_PortNr");
    Label_KVK_TerminalNr = newLabel(QStringLiteral("Terminalnummer:"), GroupBox_KVK, "Label_KVK_TerminalNr");
    Edit_KVK_dllName = newEdit(GroupBox_KVK, "Edit_KVK_dllName");
    Edit_KVK_PortNr = newEdit(GroupBox_KVK, "Edit_KVK_PortNr");
    Edit_KVK_TerminalNr = newEdit(GroupBox_KVK, "Edit_KVK_TerminalNr");
    kvk->addWidget(Label_KVK_dllName, 0, 0);
    // Row span 1 and column span 3 stretch the field over columns 1 to 3, level with the port and
    // terminal fields in the row below.
    kvk->addWidget(Edit_KVK_dllName, 0, 1, 1, 3);
    kvk->addWidget(Label_KVK_PortNr, 1, 0);
    kvk->addWidget(Edit_KVK_PortNr, 1, 1);
    kvk->addWidget(Label_KVK_TerminalNr, 1, 2);
    kvk->addWidget(Edit_KVK_TerminalNr, 1, 3);
    layout->addWidget(GroupBox_KVK);
    Label_KVK_Hinweis = newLabel(
        QStringLiteral(
            "* das KVK-Kartenlesegerät dient auch zur Erstellung von optional nutzbaren Kundenkarten"),
        Panel_Bereich, "Label_KVK_Hinweis");
    layout->addWidget(Label_KVK_Hinweis);

    CheckBox_CIK_Aktiv = new QCheckBox(
        QStringLiteral("CIK - CheckIn-Terminal (KVK, eGK oder eigene Kundenkarten)"), Panel_Bereich);
    CheckBox_CIK_Aktiv->setObjectName(QStringLiteral("CheckBox_CIK_Aktiv"));
    layout->addWidget(CheckBox_CIK_Aktiv);
    GroupBox_CIK = new QGroupBox(QStringLiteral(" CIK - Kartenlesegerät (CheckIn-Terminal) "), Panel_Bereich);
    GroupBox_CIK->setObjectName(QStringLiteral("GroupBox_CIK"));
    auto* cik = new QGridLayout(GroupBox_CIK);
    Label_CIK_dllName = newLabel(QStringLiteral("Name der DLL:"), GroupBox_CIK, "Label_CIK_dllName");
    Label_CIK_PortNr = newLabel(QStringLiteral("Portnummer:"), GroupBox_CIK, "Label_CIK_PortNr");
    Label_CIK_TerminalNr = newLabel(QStringLiteral("Terminalnummer:"), GroupBox_CIK, "Label_CIK_TerminalNr");
    Label_Pollspeed = newLabel(QStringLiteral("Pollspeed:"), GroupBox_CIK, "Label_Pollspeed");
    Edit_CIK_dllName = newEdit(GroupBox_CIK, "Edit_CIK_dllName");
    Edit_CIK_PortNr = newEdit(GroupBox_CIK, "Edit_CIK_PortNr");
    Edit_CIK_TerminalNr = newEdit(GroupBox_CIK, "Edit_CIK_TerminalNr");
    ComboBox_Pollspeed = new QComboBox(GroupBox_CIK);
    ComboBox_Pollspeed->setObjectName(QStringLiteral("ComboBox_Pollspeed"));
    // The position of an entry is its value, from 0 for the slowest to 3 for the fastest, so
    // reordering the texts would change the meaning of stored settings. Filling an empty combo box
    // selects entry 0 by itself, which the reset below undoes.
    ComboBox_Pollspeed->addItems({QStringLiteral("sehr langsam"), QStringLiteral("langsam"),
                                  QStringLiteral("schnell"), QStringLiteral("sehr schnell (empfohlen)")});
    // No speed is shown until one is loaded or chosen.
    ComboBox_Pollspeed->setCurrentIndex(-1);
    cik->addWidget(Label_CIK_dllName, 0, 0);
    cik->addWidget(Edit_CIK_dllName, 0, 1, 1, 3);
    cik->addWidget(Label_CIK_PortNr, 1, 0);
    cik->addWidget(Edit_CIK_PortNr, 1, 1);
    cik->addWidget(Label_CIK_TerminalNr, 1, 2);
    cik->addWidget(Edit_CIK_TerminalNr, 1, 3);
    cik->addWidget(Label_Pollspeed, 2, 0);
    cik->addWidget(ComboBox_Pollspeed, 2, 1, 1, 3);
    layout->addWidget(GroupBox_CIK);
    layout->addStretch(1);

    // Binds a key of the given section to a control, with the default in between. A null control
    // makes a property without an input on the page, as for the reader numbers, which default to 1
    // for KVK and 2 for CIK.
    auto prop = [this](QWidget* control, const QVariant& defaultValue, const QString& section,
                       const char* name) {
        return new TOstraDevProperty(this, control, defaultValue, section, QLatin1String(name), psIni);
    };
    Prop_KVK_Aktiv = prop(CheckBox_KVK_Aktiv, QVariant(), KVKSection, "ctapi_active");
    Prop_KVK_dllName = prop(Edit_KVK_dllName, QVariant(), KVKSection, "ctapi_dllname");
    Prop_KVK_PortNr = prop(Edit_KVK_PortNr, 0, KVKSection, "ctapi_portnr");
    Prop_KVK_ReaderNr = prop(nullptr, 1, KVKSection, "ctapi_readernr");
    Prop_KVK_PollMode = prop(nullptr, -1, KVKSection, "ctapi_pollmode");
    Prop_KVK_TerminalNr = prop(Edit_KVK_TerminalNr, 0, KVKSection, "ctapi_terminalnr");
    Prop_CIK_Aktiv = prop(CheckBox_CIK_Aktiv, QVariant(), KundenSection, "ctapi_active");
    Prop_CIK_dllName = prop(Edit_CIK_dllName, QVariant(), KundenSection, "ctapi_dllname");
    Prop_CIK_PortNr = prop(Edit_CIK_PortNr, 0, KundenSection, "ctapi_portnr");
    Prop_CIK_ReaderNr = prop(nullptr, 2, KundenSection, "ctapi_readernr");
    Prop_CIK_PollMode = prop(ComboBox_Pollspeed, -1, KundenSection, "ctapi_pollmode");
    // Makes the property work with the selected index instead of the entry's text. Its default of
    // -1 is also Qt's index for no selection.
    Prop_CIK_PollMode->SetCbxValType(cvtIndex);
    Prop_CIK_TerminalNr = prop(Edit_CIK_TerminalNr, 0, KundenSection, "ctapi_terminalnr");

    // toggled, unlike clicked, also fires when code changes the box, so a value set while loading
    // runs the same handler as the user's click.
    connect(CheckBox_KVK_Aktiv, &QCheckBox::toggled, this, [this] { CheckBox_KVK_AktivClick(); });
    connect(CheckBox_CIK_Aktiv, &QCheckBox::toggled, this, [this] { CheckBox_CIK_AktivClick(); });
    const std::pair<QLineEdit*, TOstraDevProperty*> edits[] = {
        {Edit_KVK_dllName, Prop_KVK_dllName},       {Edit_KVK_PortNr, Prop_KVK_PortNr},
        {Edit_KVK_TerminalNr, Prop_KVK_TerminalNr}, {Edit_CIK_dllName, Prop_CIK_dllName},
        {Edit_CIK_PortNr, Prop_CIK_PortNr},         {Edit_CIK_TerminalNr, Prop_CIK_TerminalNr}};
    // Each lambda keeps its own copy of the property pointer, so the properties must be created
    // before this loop. textChanged fires for every change of the text, whether typed or set by
    // code.
    for (const auto& [edit, property] : edits)
        connect(edit, &QLineEdit::textChanged, this, [this, property] { PropertyChanged(property); });
    // Connected only after the box was filled and its property created; earlier, the automatic
    // selection of the first entry would have reported a property that was still null.
    connect(ComboBox_Pollspeed, &QComboBox::currentIndexChanged, this,
            [this] { PropertyChanged(Prop_CIK_PollMode); });
    // New check boxes are unticked and have sent no signal yet, so these calls put both blocks
    // into their disabled state.
    followKVK();
    followCIK();
}

QList<TOstraDevProperty*> TFrame_Einstellungen_Cardreader::properties() const
{
    // Save passes on all twelve properties, while Load reads only nine; the three left out there
    // have no control.
    return {Prop_KVK_Aktiv,    Prop_KVK_dllName,    Prop_KVK_PortNr,   Prop_KVK_ReaderNr,
            Prop_KVK_PollMode, Prop_KVK_TerminalNr, Prop_CIK_Aktiv,    Prop_CIK_dllName,
            Prop_CIK_PortNr,   Prop_CIK_ReaderNr,   Prop_CIK_PollMode, Prop_CIK_TerminalNr};
}

bool TFrame_Einstellungen_Cardreader::Load_Einstellungen()
{
    IsOnLoadEinstellungen = true;
    struct Done
    {
        bool& flag;
        ~Done() { flag = false; }
    } done{IsOnLoadEinstellungen};
    // The reader numbers and the insurance-card terminal's poll mode are not shown and stay as stored.
    for (TOstraDevProperty* property :
         {Prop_KVK_Aktiv, Prop_KVK_dllName, Prop_KVK_PortNr, Prop_KVK_TerminalNr, Prop_CIK_Aktiv,
          Prop_CIK_dllName, Prop_CIK_PortNr, Prop_CIK_PollMode, Prop_CIK_TerminalNr})
        property->GetValue();
    // toggled is sent only when the state really changes. A box that was unticked and is loaded as
    // unticked sends nothing, so the blocks are updated here in any case.
    followKVK();
    followCIK();
    return true;
}

bool TFrame_Einstellungen_Cardreader::Save_Einstellungen()
{
    return SaveChangedProperties(properties());
}

void TFrame_Einstellungen_Cardreader::CheckBox_KVK_AktivClick()
{
    // The change is reported first, then the inputs follow. Enabling or disabling alters neither
    // text nor selection, so followKVK triggers no further reports.
    PropertyChanged(Prop_KVK_Aktiv);
    followKVK();
}

void TFrame_Einstellungen_Cardreader::CheckBox_CIK_AktivClick()
{
    PropertyChanged(Prop_CIK_Aktiv);
    followCIK();
}

void TFrame_Einstellungen_Cardreader::followKVK()
{
    // Unticking only disables the inputs and leaves their contents, so ticking the box again
    // brings back the same entries. The inputs are switched one by one as well as the group,
    // because their colour has to change and a widget disabled by itself stays disabled when only
    // its parent is enabled.
    const bool on = CheckBox_KVK_Aktiv->isChecked();
    GroupBox_KVK->setEnabled(on);
    for (QLabel* label : {Label_KVK_dllName, Label_KVK_PortNr, Label_KVK_TerminalNr})
        label->setEnabled(on);
    for (QWidget* input : {Edit_KVK_dllName, Edit_KVK_PortNr, Edit_KVK_TerminalNr})
        setInputEnabled(input, on);
}

void TFrame_Einstellungen_Cardreader::followCIK()
{
    const bool on = CheckBox_CIK_Aktiv->isChecked();
    GroupBox_CIK->setEnabled(on);
    for (QLabel* label : {Label_CIK_dllName, Label_CIK_PortNr, Label_CIK_TerminalNr, Label_Pollspeed})
        label->setEnabled(on);
    // The list type is spelled out because edits and combo box have different pointer types, from
    // which the compiler could not deduce a common one.
    for (QWidget* input : std::initializer_list<QWidget*>{Edit_CIK_dllName, Edit_CIK_PortNr,
                                                          Edit_CIK_TerminalNr, ComboBox_Pollspeed})
        setInputEnabled(input, on);
}
