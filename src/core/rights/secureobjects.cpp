/*
 * Records the design state of a form's registered controls, actions and tree nodes as an XML
 * document and applies a user group's stored deviations over it. Components are registered first;
 * Execute then records missing defaults, reads the group's row, sets the properties and finally
 * builds the tree items. The object name links a component to its XML element, and the root class
 * name links the form to its rows in the database. The free functions for property names, values
 * and Boolean text are also used by the rights dialog, so both sides read and write the same
 * format.
 */
#include "core/rights/secureobjects.h"

#include "core/data/sqlhelpers.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "platform/adoquery.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QDialog>
#include <QFrame>
#include <QMainWindow>
#include <QMetaProperty>
#include <QTreeWidgetItem>
#include <QWidget>

namespace {

// These names serve as XML attributes in stored definitions and as comparison keys in the code, so
// renaming one would disconnect existing data.
const QString kVisible = QStringLiteral("Visible");
const QString kEnabled = QStringLiteral("Enabled");
const QString kReadOnly = QStringLiteral("ReadOnly");

// Any top-level widget counts as a form, so a plain QWidget without a parent qualifies too.
bool isFormOrFrame(const QObject* o)
{
    auto* w = qobject_cast<const QWidget*>(o);
    return w && (w->isWindow() || qobject_cast<const QMainWindow*>(o) || qobject_cast<const QDialog*>(o) ||
                 qobject_cast<const QFrame*>(o));
}

// Returns the property's index, or -1 if the class has no writable Boolean readOnly property. A
// QLineEdit has one, a QPushButton does not.
int writableReadOnly(const QObject* o)
{
    const int index = o->metaObject()->indexOfProperty("readOnly");
    if (index < 0 || !o->metaObject()->property(index).isWritable() ||
        o->metaObject()->property(index).metaType().id() != QMetaType::Bool)
        return -1;
    return index;
}

} // namespace

QString RightsBoolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// Accepts True in any letter case and any integer other than zero: true and -1 give true, while 0,
// False, blank text and other words give false.
bool RightsBoolValue(const QString& text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const int number = t.toInt(&ok);
    return ok && number != 0;
}

// Decides which properties a component can have restricted. The order of the names is the order of
// the check boxes in the rights dialog, and an empty list means the component is not recorded at
// all.
QStringList SecuredProperties(const QObject* component)
{
    if (!component)
        return {};
    if (dynamic_cast<const TOstraDevNodeObject*>(component))
        return {kVisible};
    if (qobject_cast<const QAction*>(component))
        return {kVisible, kEnabled};
    if (qobject_cast<const QWidget*>(component)) {
        QStringList result{kVisible, kEnabled};
        if (writableReadOnly(component) >= 0)
            result << kReadOnly;
        return result;
    }
    return {};
}

bool SecuredPropertyValue(const QObject* component, const QString& property)
{
    if (auto* node = dynamic_cast<const TOstraDevNodeObject*>(component))
        return property == kVisible && node->FVisible;
    if (auto* action = qobject_cast<const QAction*>(component)) {
        if (property == kVisible)
            return action->isVisible();
        return property == kEnabled && action->isEnabled();
    }
    if (auto* widget = qobject_cast<const QWidget*>(component)) {
        // isVisible would be false for every control of a form that is not shown yet. isHidden
        // reflects the widget's own state, which is what the defaults must record.
        if (property == kVisible)
            return !widget->isHidden();
        // isEnabled is also false when merely a parent is disabled; this attribute marks a widget
        // that was disabled explicitly.
        if (property == kEnabled)
            return !widget->testAttribute(Qt::WA_ForceDisabled);
        if (property == kReadOnly && writableReadOnly(widget) >= 0)
            return widget->property("readOnly").toBool();
    }
    return false;
}

bool SetSecuredPropertyValue(QObject* component, const QString& property, bool value)
{
    // Properties the component does not support are refused here, which is why the final else
    // branches below need no test: Enabled remains for actions, ReadOnly for widgets.
    if (!SecuredProperties(component).contains(property))
        return false;
    if (auto* node = dynamic_cast<TOstraDevNodeObject*>(component)) {
        node->SetVisible(value);
    } else if (auto* action = qobject_cast<QAction*>(component)) {
        if (property == kVisible)
            action->setVisible(value);
        else
            action->setEnabled(value);
    } else if (auto* widget = qobject_cast<QWidget*>(component)) {
        if (property == kVisible)
            widget->setVisible(value);
        else if (property == kEnabled)
            widget->setEnabled(value);
        else
            widget->setProperty("readOnly", value);
    }
    return true;
}

// A non-empty FrameClass property wins, then ClassName, then the C++ class name. The result is the
// key of the stored rights and the root tag of the documents, so changing it for a form detaches
// its saved definitions.
QString RightsClassName(const QObject* root)
{
    if (!root)
        return QString();
    for (const char* name : {"FrameClass", "ClassName"}) {
        const QString value = root->property(name).toString();
        if (!value.isEmpty())
            return value;
    }
    return QString::fromLatin1(root->metaObject()->className());
}

QDomDocument NewRightsDocument(const QString& rootName)
{
    QDomDocument doc;
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                    QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    doc.appendChild(doc.createElement(rootName));
    return doc;
}

// Rows lets callers tell a usable definition from a missing or ambiguous one; the text is filled
// in for exactly one row.
TStoredRights ReadStoredRights(TConnection& AConnection, const QString& RootClass, int UserGroup)
{
    TADOQuery query(&AConnection);
    query.SQL.Add(QStringLiteral("SELECT * FROM"));
    query.SQL.Add(QStringLiteral("systab_benutzergruppe_rechte"));
    query.SQL.Add(QStringLiteral("WHERE 1"));
    query.SQL.Add(QStringLiteral("AND"));
    query.SQL.Add(QStringLiteral("Rootobject = ") + sqlfString(RootClass, true));
    query.SQL.Add(QStringLiteral("AND"));
    query.SQL.Add(QStringLiteral("Benutzergruppe_ID = ") + QString::number(UserGroup));
    query.Open();
    TStoredRights stored;
    stored.Rows = query.RecordCount();
    if (stored.Rows == 1) {
        stored.Definition = query.FieldByName(QStringLiteral("Definition")).AsString();
        // A database null is replaced by a non-null string, so a null Definition keeps meaning
        // that there was not exactly one row.
        if (stored.Definition.isNull())
            stored.Definition = QStringLiteral("");
    }
    return stored;
}

// --- TOstraDevNodeObject ---

TOstraDevNodeObject::TOstraDevNodeObject(QObject* AOwner) : QObject(AOwner) {}

// --- TOstraDevSecureObjects ---

TOstraDevSecureObjects::TOstraDevSecureObjects(QObject* AOwner)
{
    // The object is not yet a child of the owner while the checks run, so Of can find only an
    // earlier instance. The null test comes first because the later checks need an owner.
    QString refusal;
    if (!AOwner)
        refusal = QStringLiteral("Kein OwnerObject vorhanden!");
    else if (!isFormOrFrame(AOwner))
        refusal = QStringLiteral("Owner muss TForm oder TFrame sein!");
    else if (Of(AOwner))
        refusal = QStringLiteral("Es existiert bereits ein Object vom Typ SecureObjects!");
    if (!refusal.isEmpty()) {
        MessageDlg(refusal, mtError, mbOK);
        Abort();
    }
    // Parent and name together make this object findable through Of; the parent also deletes it
    // along with the form.
    setParent(AOwner);
    setObjectName(QString::fromLatin1(ComponentName));
}

TOstraDevSecureObjects::~TOstraDevSecureObjects() = default;

TOstraDevSecureObjects* TOstraDevSecureObjects::Of(const QObject* AOwner)
{
    if (!AOwner)
        return nullptr;
    // The search is limited to direct children, so a frame nested in the form keeps its own secure
    // object and is not mistaken for the outer one.
    return dynamic_cast<TOstraDevSecureObjects*>(
        AOwner->findChild<QObject*>(QString::fromLatin1(ComponentName), Qt::FindDirectChildrenOnly));
}

QString TOstraDevSecureObjects::RootClassName() const
{
    return RightsClassName(parent());
}

void TOstraDevSecureObjects::AddControl(QObject* AControl)
{
    if (!AControl)
        return;
    // The name becomes the XML tag and the lookup key, so a component without one could be neither
    // recorded nor found.
    if (AControl->objectName().isEmpty())
        throw Exception(QStringLiteral("TOstraDevSecureObjects.AddComponent: Component has empty Name"));
    // Registering the same object twice has no effect.
    for (const QPointer<QObject>& o : m_objects)
        if (o == AControl)
            return;
    m_objects.append(AControl);
}

void TOstraDevSecureObjects::AddAction(QAction* AAction)
{
    AddControl(AAction);
}

TOstraDevNodeObject* TOstraDevSecureObjects::AddOstraDevNodeObj(const QString& ANodeName,
                                                                const QString& ACaption,
                                                                QTreeWidgetItem* AParentNode,
                                                                QAction* AAction, int AImageIndex,
                                                                int ASelectedIndex)
{
    Q_UNUSED(AImageIndex);
    Q_UNUSED(ASelectedIndex);
    // Nodes are identified by name among this object's children. A repeated call updates caption,
    // parent and action of the existing node; its tree item is rebuilt at the next Execute.
    auto* node =
        dynamic_cast<TOstraDevNodeObject*>(findChild<QObject*>(ANodeName, Qt::FindDirectChildrenOnly));
    if (!node) {
        node = new TOstraDevNodeObject(this);
        node->setObjectName(ANodeName);
        AddControl(node);
    }
    node->FNodeText = ACaption;
    node->FParentNode = AParentNode;
    node->FAction = AAction;
    return node;
}

void TOstraDevSecureObjects::RemoveOstraDevNodeObj(const QString& ANodeName)
{
    auto* node =
        dynamic_cast<TOstraDevNodeObject*>(findChild<QObject*>(ANodeName, Qt::FindDirectChildrenOnly));
    if (!node)
        return;
    // The list entry goes before the object is deleted. Deleting a QTreeWidgetItem also takes it
    // out of its tree. The recorded default stays in the document, so a node added later under the
    // same name keeps it.
    m_objects.removeAll(node);
    delete node->FNode;
    delete node;
}

// Clears the pointers without deleting the items, for a tree that has already destroyed them.
// Otherwise buildNodes would delete FNode a second time. A node needs a new parent through
// AddOstraDevNodeObj before it can appear again.
void TOstraDevSecureObjects::ForgetTreeNodes()
{
    for (const QPointer<QObject>& o : m_objects)
        if (auto* node = dynamic_cast<TOstraDevNodeObject*>(o.data())) {
            node->FNode = nullptr;
            node->FParentNode = nullptr;
        }
}

// Reads the live property values, so a component must be recorded before any rights change it.
// Components registered later are added by the next call; a button hidden at that moment is
// recorded with Visible=False.
void TOstraDevSecureObjects::EnsureDefaultXMLData()
{
    if (m_defaultXML.documentElement().isNull())
        m_defaultXML = NewRightsDocument(RootClassName());
    QDomElement root = m_defaultXML.documentElement();
    for (const QPointer<QObject>& o : m_objects) {
        if (!o)
            continue;
        const QStringList properties = SecuredProperties(o);
        // A component keeps the default it was first recorded with.
        if (properties.isEmpty() || !root.firstChildElement(o->objectName()).isNull())
            continue;
        QDomElement element = root.appendChild(m_defaultXML.createElement(o->objectName())).toElement();
        for (const QString& p : properties) {
            // An administrators' node is hidden by default for everyone else.
            auto* node = dynamic_cast<TOstraDevNodeObject*>(o.data());
            const bool value = node && node->FForAdministrators ? false : SecuredPropertyValue(o, p);
            element.setAttribute(p, RightsBoolText(value));
        }
    }
}

QObject* TOstraDevSecureObjects::FindSecured(const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    // Nodes are children of this object and take precedence; controls and actions are then
    // searched at any depth below the owner.
    if (QObject* own = findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
        return own;
    return parent() ? parent()->findChild<QObject*>(name) : nullptr;
}

void TOstraDevSecureObjects::applyElement(const QDomElement& element)
{
    // The tag name is the object name. An element whose component no longer exists is skipped, so
    // outdated entries do no harm.
    QObject* component = FindSecured(element.tagName());
    if (!component)
        return;
    const QDomNamedNodeMap attributes = element.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomAttr a = attributes.item(i).toAttr();
        SetSecuredPropertyValue(component, a.name(), RightsBoolValue(a.value()));
    }
}

// Returns whether anything is registered, not whether a restriction was applied.
bool TOstraDevSecureObjects::Execute(TConnection& AConnection, int AUserGroup, bool AUserIsAdmin)
{
    m_userGroup = AUserGroup;
    EnsureDefaultXMLData();

    m_rightsXML = QDomDocument();
    // Administrators get the defaults without any group row being read. For others, a missing,
    // repeated or unreadable definition has the same result.
    if (!AUserIsAdmin) {
        const TStoredRights stored = ReadStoredRights(AConnection, RootClassName(), AUserGroup);
        if (stored.Rows == 1) {
            QDomDocument doc;
            if (doc.setContent(stored.Definition))
                m_rightsXML = doc;
            else
                MessageDlg(QStringLiteral("Fehlerhafte Sicherheitsdefinition!"), mtError, mbOK);
        }
    }

    const QDomElement rights = m_rightsXML.documentElement();
    for (QDomElement e = m_defaultXML.documentElement().firstChildElement(); !e.isNull();
         e = e.nextSiblingElement()) {
        // The default is applied first to undo what an earlier group left behind. If group 1 hid
        // Button1 and group 2 has no entry for it, running for group 2 brings back the recorded
        // Visible=True. Stored elements without a default are never visited.
        applyElement(e);
        if (!rights.isNull())
            if (const QDomElement r = rights.firstChildElement(e.tagName()); !r.isNull())
                applyElement(r);
    }
    // Tree items come last, because whether a node gets one depends on the visibility the rights
    // have just set.
    buildNodes(AUserIsAdmin);
    return !m_objects.isEmpty();
}

void TOstraDevSecureObjects::buildNodes(bool userIsAdmin)
{
    for (const QPointer<QObject>& o : m_objects) {
        auto* node = dynamic_cast<TOstraDevNodeObject*>(o.data());
        if (!node)
            continue;
        // The old item is removed before the conditions are checked, so a repeated run creates no
        // duplicates and a node that is now hidden disappears from the tree.
        delete node->FNode;
        node->FNode = nullptr;
        // Such nodes are recorded as hidden by default, so an administrator's run has to switch
        // them on here.
        if (node->FForAdministrators && userIsAdmin)
            node->FVisible = true;
        // A node without an action, a parent item or visibility stays registered but gets no tree
        // item.
        if (!node->FAction || !node->FVisible || !node->FParentNode)
            continue;
        node->FNode = new QTreeWidgetItem(QStringList{node->FNodeText});
        node->FParentNode->addChild(node->FNode);
        SetNavNodeAction(node->FNode, node->FAction);
        SetNavNodeImages(node->FNode, 3, 2);
    }
}
