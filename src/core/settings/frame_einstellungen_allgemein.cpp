/*
 * Provides the general settings page, whose two stored check boxes are each bound to a property in
 * the ini storage. A toggled box reports its property through PropertyChanged, and saving hands
 * the whole property list to SaveChangedProperties. Loading reads the values back while
 * IsOnLoadEinstellungen is set, which marks changes made by the load rather than by the user. The
 * picture button only writes the chosen path into its edit field and reports no property.
 */
#include "core/settings/frame_einstellungen_allgemein.h"

#include "core/settings/ostradevproperty.h"
#include "platform/dialogs.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFrame_Einstellungen_Allgemein::TFrame_Einstellungen_Allgemein(QWidget* parent)
    : TFrame_Einstellungen_Default(parent)
{
    setObjectName(QStringLiteral("Frame_Einstellungen_Allgemein"));
    auto* layout = new QVBoxLayout(Panel_Bereich);

    GroupBox_Programmupdate = new QGroupBox(QStringLiteral(" Programmupdate "), Panel_Bereich);
    GroupBox_Programmupdate->setObjectName(QStringLiteral("GroupBox_Programmupdate"));
    CheckBox_UpdateCheck = new QCheckBox(QStringLiteral("automatische Updateprüfung beim Programmstart"),
                                         GroupBox_Programmupdate);
    CheckBox_UpdateCheck->setObjectName(QStringLiteral("CheckBox_UpdateCheck"));
    (new QVBoxLayout(GroupBox_Programmupdate))->addWidget(CheckBox_UpdateCheck);
    layout->addWidget(GroupBox_Programmupdate);

    GroupBox_Optionen = new QGroupBox(QStringLiteral(" Optionen "), Panel_Bereich);
    GroupBox_Optionen->setObjectName(QStringLiteral("GroupBox_Optionen"));
    CheckBox_Fragen_Programmende = new QCheckBox(
        QStringLiteral("Abfrage \"Programm beenden\" beim Schließen von \"Quorvel\""), GroupBox_Optionen);
    CheckBox_Fragen_Programmende->setObjectName(QStringLiteral("CheckBox_Fragen_Programmende"));
    (new QVBoxLayout(GroupBox_Optionen))->addWidget(CheckBox_Fragen_Programmende);
    layout->addWidget(GroupBox_Optionen);

    GroupBox_Layouteinstellungen = new QGroupBox(QStringLiteral(" Layouteinstellungen "), Panel_Bereich);
    GroupBox_Layouteinstellungen->setObjectName(QStringLiteral("GroupBox_Layouteinstellungen"));
    auto* layoutBox = new QVBoxLayout(GroupBox_Layouteinstellungen);
    CheckBox_Hintergrundgrafik = new QCheckBox(QStringLiteral("Hintergrundgrafik im Hauptformular anzeigen"),
                                               GroupBox_Layouteinstellungen);
    CheckBox_Hintergrundgrafik->setObjectName(QStringLiteral("CheckBox_Hintergrundgrafik"));
    CheckBox_Hintergrundgrafik->setEnabled(false);
    layoutBox->addWidget(CheckBox_Hintergrundgrafik);
    auto* pathLine = new QHBoxLayout;
    Edit_Hintergrundgrafik = new QLineEdit(GroupBox_Layouteinstellungen);
    Edit_Hintergrundgrafik->setObjectName(QStringLiteral("Edit_Hintergrundgrafik"));
    Button_Hintergrundgrafik = new QPushButton(QStringLiteral("..."), GroupBox_Layouteinstellungen);
    Button_Hintergrundgrafik->setObjectName(QStringLiteral("Button_Hintergrundgrafik"));
    // The page sits in a dialog, where this button would otherwise answer Enter while it has the
    // focus and open the file dialog instead of closing the settings.
    Button_Hintergrundgrafik->setAutoDefault(false);
    pathLine->addWidget(Edit_Hintergrundgrafik, 1);
    pathLine->addWidget(Button_Hintergrundgrafik);
    layoutBox->addLayout(pathLine);
    layout->addWidget(GroupBox_Layouteinstellungen);
    // The dialog sizes its page area by the largest frame, so this page can be given more height
    // than it needs; the stretch takes it up and keeps the groups at the top.
    layout->addStretch(1);

    // After the owner come the bound control, the default value, the section, the key and the
    // storage. Changing the section or key would leave values stored so far unread.
    Prop_UpdateCheck = new TOstraDevProperty(this, CheckBox_UpdateCheck, QVariant(), QStringLiteral("Update"),
                                             QStringLiteral("CheckOnAppStart"), psIni);
    Prop_Fragen_Programmende = new TOstraDevProperty(this, CheckBox_Fragen_Programmende, QVariant(),
                                                     QString(), QStringLiteral("QuestCloseApp"), psIni);
    Prop_Hintergrundgrafik = new TOstraDevProperty(this);
    Prop_HintergrundgrafikPfad = new TOstraDevProperty(this);

    // The signals are connected after the properties are created, since the handlers pass these
    // pointers on. toggled also fires when code changes the box, so a load can reach
    // PropertyChanged too.
    connect(CheckBox_UpdateCheck, &QCheckBox::toggled, this, [this] { PropertyChanged(Prop_UpdateCheck); });
    connect(CheckBox_Fragen_Programmende, &QCheckBox::toggled, this,
            [this] { PropertyChanged(Prop_Fragen_Programmende); });
    connect(Button_Hintergrundgrafik, &QPushButton::clicked, this,
            [this] { Button_HintergrundgrafikClick(); });
}

QList<TOstraDevProperty*> TFrame_Einstellungen_Allgemein::properties() const
{
    // Used for saving only; a property added to this page must be entered here or it is not passed
    // on when the page is saved.
    return {Prop_UpdateCheck, Prop_Fragen_Programmende, Prop_Hintergrundgrafik, Prop_HintergrundgrafikPfad};
}

bool TFrame_Einstellungen_Allgemein::Load_Einstellungen()
{
    IsOnLoadEinstellungen = true;
    // The destructor clears the flag on each way out, including an exception from GetValue.
    // Without that, a failed read would leave the page marked as loading, and later input by the
    // user would look like part of the load. It resets to false, not to the earlier value, so
    // loads must not be nested.
    struct Done
    {
        bool& flag;
        ~Done() { flag = false; }
    } done{IsOnLoadEinstellungen};
    Prop_UpdateCheck->GetValue();
    Prop_Fragen_Programmende->GetValue();
    return true;
}

bool TFrame_Einstellungen_Allgemein::Save_Einstellungen()
{
    return SaveChangedProperties(properties());
}

void TFrame_Einstellungen_Allgemein::Button_HintergrundgrafikClick()
{
    // The file dialog starts in the program's folder and offers pictures first, then all files.
    // The edit field is changed only when ChooseFile returns true; otherwise the previous path
    // stays.
    TFileDialog request;
    request.DialogKind = TFileDialog::Open;
    request.InitialDir = QCoreApplication::applicationDirPath();
    request.Filter = QStringLiteral("Bilder|*.bmp;*.jpg;*.jpeg;*.png|Alle Dateien|*.*");
    request.FileMustExist = true;
    if (Dialogs().ChooseFile(request))
        Edit_Hintergrundgrafik->setText(request.FileName);
}
