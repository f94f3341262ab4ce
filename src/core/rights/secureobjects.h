#pragma once

#include <QDomDocument>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QAction;
class QTreeWidgetItem;
class TConnection;

// A navigation entry of the main window that group rights can hide: a node with its caption and
// action is added under its folder node while it is visible.
class TOstraDevNodeObject : public QObject
{
public:
    explicit TOstraDevNodeObject(QObject* AOwner);

    bool FVisible = true;
    QTreeWidgetItem* FNode = nullptr;
    QPointer<QAction> FAction;
    QTreeWidgetItem* FParentNode = nullptr;
    int FNodeIndex = 0;
    QString FNodeText;
    // Administrators always get the node; for everyone else it is hidden unless the group's rights
    // show it (its default state is hidden).
    bool FForAdministrators = false;

    QString Text() const { return FNodeText; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool value) { FVisible = value; }
};

// The rights object of one form or frame ("SecObjList"): the secured components, their design
// state as the default document, and the user group's stored deviations, applied by Execute.
class TOstraDevSecureObjects : public QObject
{
public:
    // Refused (message, then silent abort) without an owner, for an owner that is no form or frame,
    // and for an owner that already has a rights object.
    explicit TOstraDevSecureObjects(QObject* AOwner);
    ~TOstraDevSecureObjects() override;

    static constexpr const char* ComponentName = "SecObjList";
    // The rights object of a form or frame, or nullptr.
    static TOstraDevSecureObjects* Of(const QObject* AOwner);

    const QList<QPointer<QObject>>& ObjectList() const { return m_objects; }
    void AddControl(QObject* AControl);
    void AddAction(QAction* AAction);
    TOstraDevNodeObject* AddOstraDevNodeObj(const QString& ANodeName, const QString& ACaption,
                                            QTreeWidgetItem* AParentNode, QAction* AAction, int AImageIndex,
                                            int ASelectedIndex);
    // Takes a node object out of the list and frees it (an entry no longer registered for the user).
    void RemoveOstraDevNodeObj(const QString& ANodeName);
    // Forgets the tree nodes of all node objects (the trees were emptied).
    void ForgetTreeNodes();

    bool Execute(TConnection& AConnection, int AUserGroup, bool AUserIsAdmin);
    void ClearOstraDevNodes() {}
    bool SaveXMLDataDS() { return false; }

    // The owner's class name: the root element of both documents and the stored Rootobject.
    QString RootClassName() const;
    // The default document: every secured component with the state it had when it first met
    // this call; components added since (a node registered after a user switch, a module's
    // entry) get their element now.
    void EnsureDefaultXMLData();
    const QDomDocument& DefaultXMLData() const { return m_defaultXML; }
    const QDomDocument& DefRightsXMLData() const { return m_rightsXML; }
    int UserGroup() const { return m_userGroup; }

    // The component an element of the documents names: a node object of this rights object
    // first, then a component of the owner.
    QObject* FindSecured(const QString& name) const;

private:
    void applyElement(const QDomElement& element);
    void buildNodes(bool userIsAdmin);

    QList<QPointer<QObject>> m_objects;
    int m_userGroup = 0;
    QDomDocument m_defaultXML;
    QDomDocument m_rightsXML;
};

// The secured properties a component has, in the order "Visible", "Enabled", "ReadOnly".
QStringList SecuredProperties(const QObject* component);
// The component's own flag (a control on a page not shown yet counts as visible).
bool SecuredPropertyValue(const QObject* component, const QString& property);
// False when the component lacks the property or cannot change it.
bool SetSecuredPropertyValue(QObject* component, const QString& property, bool value);
// "True" / "False", and the reader that accepts those and numbers ("-1", "0").
QString RightsBoolText(bool value);
bool RightsBoolValue(const QString& text);
// The class name a form or frame is stored under: a frame's registered class, else its own.
QString RightsClassName(const QObject* root);
// A new document with the UTF-8 declaration and the root element.
QDomDocument NewRightsDocument(const QString& rootName);

// The stored rights of a group for a form or frame: how many rows there are, and the definition
// when there is exactly one (a row with no text gives an empty, not a null, definition).
struct TStoredRights
{
    int Rows = 0;
    QString Definition;
};
TStoredRights ReadStoredRights(TConnection& AConnection, const QString& RootClass, int UserGroup);
