#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QObject>
#include <QString>
#include <QVariant>

class QWidget;

// How a combo box holds its setting: the item index, the item text, or not chosen.
enum TOstraDevCbxValType
{
    cvtIndex,
    cvtText,
    cvtNone
};

// Where a setting lives: psIni the workstation's settings store, psdbcfg the location's
// configuration document (systab_ini). psdbglobal settings are neither read nor written.
enum TOstraDevPropSource
{
    psIni,
    psdbglobal,
    psdbcfg
};

// One setting of a settings page, bound to one control (check box, edit or combo box).
// It remembers the value as loaded, so that a save writes only what the user changed.
class TOstraDevProperty : public QObject
{
    Q_OBJECT

public:
    explicit TOstraDevProperty(QObject* AOwner);
    TOstraDevProperty(QObject* AOwner, QWidget* AControl, const QVariant& ADefaultValue,
                      const QString& AKeyPath, const QString& AKeyName, TOstraDevPropSource ASource);

    TOstraDevCbxValType CbxValType() const { return FCbxValType; }
    void SetCbxValType(TOstraDevCbxValType value) { FCbxValType = value; }
    QWidget* Control() const { return FControl; }
    void SetControl(QWidget* value) { FControl = value; }
    const QString& KeyName() const { return FKeyname; }
    void SetKeyName(const QString& value) { FKeyname = value; }
    // Registry section below the program's key, or the category path of the document
    // ("configuration\CheckIn").
    const QString& KeyPath() const { return FKeyPath; }
    void SetKeyPath(const QString& value) { FKeyPath = value; }
    const QVariant& OldValue() const { return FOldValue; }
    void SetOldValue(const QVariant& value) { FOldValue = value; }
    TOstraDevPropSource Source() const { return FSource; }
    void SetSource(TOstraDevPropSource value) { FSource = value; }
    const QVariant& Value() const { return FValue; }
    void SetValue(const QVariant& value) { FValue = value; }

    // Loads Value and OldValue from the source and shows the value in the control.
    void GetValue();
    // Takes Value from the control: a check box "-1" or "0", an edit its text, a combo box its
    // item index or item text.
    void ChangeValue();
    // The value's text differs from the text loaded.
    bool Changed() const;
    // After a save: the written value is the one loaded from now on.
    void Accept() { FOldValue = FValue; }

private:
    void showInControl();

    TOstraDevCbxValType FCbxValType = cvtNone;
    QWidget* FControl = nullptr;
    QString FKeyname;
    QString FKeyPath;
    QVariant FOldValue;
    TOstraDevPropSource FSource = psIni;
    QVariant FValue;
};

// A setting's value as the text that is compared and written (a null value is empty).
QString PropertyText(const QVariant& value);

// The document element of the property's setting, read from the owning settings frame's
// configuration row into Document when Document is still empty. A setting element that is
// missing is added with its "VALUE" set to Value. With CreatePath, a missing root or category
// is added as well (and an empty row starts a new document), so a save never goes nowhere.
// A null element when there is no row, the row's text is no XML, or the path is missing.
QDomElement FindConfigNode(QDomDocument& Document, const TOstraDevProperty* Property, const QVariant& Value,
                           bool CreatePath = false);
