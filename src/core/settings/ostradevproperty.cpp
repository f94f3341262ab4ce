/*
 * Moves a single setting between its store, its TOstraDevProperty and its control. GetValue reads
 * the registry or the configuration document and shows the result, ChangeValue takes the control's
 * state back, and Changed compares current and loaded value. FindConfigNode serves both
 * directions: GetValue calls it on a throwaway document, while the settings frame's save passes
 * one document through all its calls. It reaches the row through the property's parent, so the
 * frame must own the property and have its query open.
 */
#include "core/settings/ostradevproperty.h"

#include "core/data/functions_global.h"
#include "core/settings/frame_einstellungen_default.h"
#include "core/startup/registrysettings.h"
#include "platform/adoquery.h"
#include "platform/registry.h"
#include "platform/sysutils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace {

const QString ValueAttribute = QStringLiteral("VALUE");

void cbxValTypeInvalid(const QWidget* control)
{
    DevMessage(control->objectName() + QStringLiteral(" - CbxValType ungültig!"));
}

} // namespace

QString PropertyText(const QVariant& value)
{
    if (value.isNull())
        return QString();
    // QVariant itself would give true or false, which would not match the BoolToStr text that
    // ChangeValue stores.
    if (value.typeId() == QMetaType::Bool)
        return BoolToStr(value.toBool());
    return value.toString();
}

TOstraDevProperty::TOstraDevProperty(QObject* AOwner) : QObject(AOwner) {}

// Value and OldValue start equal, so an untouched default does not count as changed.
TOstraDevProperty::TOstraDevProperty(QObject* AOwner, QWidget* AControl, const QVariant& ADefaultValue,
                                     const QString& AKeyPath, const QString& AKeyName,
                                     TOstraDevPropSource ASource)
    : QObject(AOwner), FControl(AControl), FKeyname(AKeyName), FKeyPath(AKeyPath), FOldValue(ADefaultValue),
      FSource(ASource), FValue(ADefaultValue)
{
}

void TOstraDevProperty::GetValue()
{
    if (FSource == psIni) {
        FValue = ReadRegString(FKeyPath, FKeyname);
        FOldValue = FValue;
    } else if (FSource == psdbcfg) {
        QDomDocument document;
        // A setting missing from an existing category is added with the default and read straight
        // back, so 30 returns as "30"; the document is local, so nothing is stored. With no
        // category the node is null and the default stays.
        const QDomElement node = FindConfigNode(document, this, FValue);
        if (!node.isNull() && node.tagName() == FKeyname) {
            FValue = node.attribute(ValueAttribute);
            FOldValue = FValue;
        }
    }
    showInControl();
}

void TOstraDevProperty::showInControl()
{
    // An empty value leaves the control as it is.
    const QString text = PropertyText(FValue);
    if (!FControl || text.isEmpty())
        return;
    if (auto* box = qobject_cast<QCheckBox*>(FControl)) {
        bool checked = false;
        if (TryStrToBool(text, checked))
            box->setChecked(checked);
    } else if (auto* edit = qobject_cast<QLineEdit*>(FControl)) {
        edit->setText(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(FControl)) {
        switch (FCbxValType) {
        case cvtIndex: {
            int index = 0;
            // An index past the end clears the selection: 5 in a list of three becomes -1.
            if (TryStrToInt(text, index))
                combo->setCurrentIndex(index < combo->count() ? index : -1);
            break;
        }
        case cvtText:
            // findText gives -1 for an unknown text, which clears the selection.
            combo->setCurrentIndex(combo->findText(text));
            break;
        case cvtNone:
            cbxValTypeInvalid(combo);
            break;
        }
    }
}

// Touches Value alone; OldValue keeps the loaded state for Changed.
void TOstraDevProperty::ChangeValue()
{
    if (auto* box = qobject_cast<QCheckBox*>(FControl)) {
        FValue = BoolToStr(box->isChecked());
    } else if (auto* edit = qobject_cast<QLineEdit*>(FControl)) {
        FValue = edit->text();
    } else if (auto* combo = qobject_cast<QComboBox*>(FControl)) {
        switch (FCbxValType) {
        case cvtIndex:
            FValue = combo->currentIndex();
            break;
        case cvtText:
            FValue = combo->currentIndex() >= 0 ? combo->itemText(combo->currentIndex()) : QString();
            break;
        case cvtNone:
            cbxValTypeInvalid(combo);
            break;
        }
    }
}

bool TOstraDevProperty::Changed() const
{
    // Compared as text because the types differ: a default of 30 is a number, the edit gives "30",
    // and the two count as equal.
    return PropertyText(FValue) != PropertyText(FOldValue);
}

QDomElement FindConfigNode(QDomDocument& Document, const TOstraDevProperty* Property, const QVariant& Value,
                           bool CreatePath)
{
    if (!Property)
        return {};
    const auto* frame = dynamic_cast<const TFrame_Einstellungen_Default*>(Property->parent());
    if (!frame || !frame->ADOQuery_xmlData || !frame->ADOQuery_xmlData->Active())
        return {};
    TADOQuery& query = *frame->ADOQuery_xmlData;
    const QStringList parts = Property->KeyPath().split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {};

    // An already filled Document is reused, which lets several settings gather in it.
    if (Document.isNull()) {
        QString data;
        if (!query.IsEmpty()) {
            const TField* field = query.FindField(QStringLiteral("Data"));
            if (!field)
                return {};
            data = field->AsString();
        } else if (!CreatePath) {
            return {};
        }
        if (IsBlankText(data)) {
            // A location without a document gets one on its first save.
            if (!CreatePath)
                return {};
            Document = QDomDocument();
            Document.appendChild(Document.createProcessingInstruction(
                QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
        } else if (!Document.setContent(data)) {
            // Emptied again, so that the save's isNull check keeps a failed parse from being
            // written.
            Document = QDomDocument();
            return {};
        }
    }

    QDomElement node = Document.firstChildElement(parts.first());
    if (node.isNull()) {
        // XML allows a single root, so a document with a different one is refused even with
        // CreatePath.
        if (!CreatePath || !Document.documentElement().isNull())
            return {};
        node = Document.createElement(parts.first());
        Document.appendChild(node);
    }
    // The first part is the root found above, so the walk starts at 1; for "configuration\CheckIn"
    // it takes one step.
    for (qsizetype i = 1; i < parts.size() && node.tagName() != parts.last(); ++i) {
        QDomElement child = node.firstChildElement(parts.at(i));
        if (child.isNull()) {
            if (!CreatePath)
                return {};
            child = Document.createElement(parts.at(i));
            node.appendChild(child);
        }
        node = child;
    }

    // An existing element is returned with its old VALUE; writing a new one is up to the caller.
    QDomElement setting = node.firstChildElement(Property->KeyName());
    if (setting.isNull()) {
        setting = Document.createElement(Property->KeyName());
        setting.setAttribute(ValueAttribute, PropertyText(Value));
        node.appendChild(setting);
    }
    return setting;
}
