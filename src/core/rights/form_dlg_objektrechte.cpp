/*
 * Edits, for one form or frame, which secured properties a user group gets. FillObjectList comes
 * first: it fixes the root class, the default document and the object tree, then loads the groups.
 * Selecting a group builds its working document from the defaults plus the stored deviations, and
 * selecting an object shows that object's properties as check boxes. Toggling a box changes the
 * working document in memory and marks the group as changed. Saving compares the working document
 * with the defaults and writes what differs to the database.
 */
#include "core/rights/form_dlg_objektrechte.h"

#include "core/data/dm.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "core/rights/secureobjects.h"
#include "platform/adoquery.h"
#include "platform/application.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Both roles have the same value without clashing, because one is used on tree items and the other
// on the group list's items.
constexpr int ComponentRole = Qt::UserRole;
constexpr int GroupRole = Qt::UserRole;

// The stored definition of a group for a root class: its text, or a null string without
// exactly one row.
QString storedDefinition(const QString& rootClass, int groupID, bool* exists = nullptr)
{
    const TStoredRights stored = ReadStoredRights(DM->ADOConnection, rootClass, groupID);
    if (exists)
        *exists = stored.Rows == 1;
    return stored.Definition;
}

// Returns the ID as text ready for the SQL statement; without a helper object location 1 is used.
QString activeStandort()
{
    TOstraHelperClass* helper = OstraHelper;
    return QString::number(helper ? helper->ActiveStandortID() : 1);
}

} // namespace

TFORM_DLG_OBJEKTRECHTE::TFORM_DLG_OBJEKTRECHTE(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FORM_DLG_OBJEKTRECHTE"));
    setWindowTitle(QStringLiteral("Objektrechte verwalten"));
    resize(720, 480);

    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid, 1);
    TreeView_Objektliste = new QTreeWidget(this);
    TreeView_Objektliste->setObjectName(QStringLiteral("TreeView_Objektliste"));
    TreeView_Objektliste->setHeaderLabel(QStringLiteral(" Objektliste"));
    TreeView_Objektliste->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView_Objektliste->setSelectionBehavior(QAbstractItemView::SelectRows);
    TreeView_Objektliste->setSortingEnabled(true);
    TreeView_Objektliste->sortByColumn(0, Qt::AscendingOrder);
    TreeView_Objektliste->setRootIsDecorated(false);
    grid->addWidget(TreeView_Objektliste, 0, 0, 5, 1);

    auto* groupsLabel = new QLabel(QStringLiteral(" Benutzergruppen"), this);
    grid->addWidget(groupsLabel, 0, 1);
    ListView_Benutzergruppen = new QListWidget(this);
    ListView_Benutzergruppen->setObjectName(QStringLiteral("ListView_Benutzergruppen"));
    grid->addWidget(ListView_Benutzergruppen, 1, 1);
    CheckBox_GlobaleGruppen = new QCheckBox(QStringLiteral(" Globale Benutzergruppen einblenden"), this);
    CheckBox_GlobaleGruppen->setObjectName(QStringLiteral("CheckBox_GlobaleGruppen"));
    grid->addWidget(CheckBox_GlobaleGruppen, 2, 1);
    auto* rightsLabel = new QLabel(QStringLiteral(" Objektrechte (Beschränkungen)"), this);
    grid->addWidget(rightsLabel, 3, 1);
    CheckListBox_Rechte = new QListWidget(this);
    CheckListBox_Rechte->setObjectName(QStringLiteral("CheckListBox_Rechte"));
    grid->addWidget(CheckListBox_Rechte, 4, 1);
    Label_Name = new QLabel(QStringLiteral("Name:"), this);
    Label_Class = new QLabel(QStringLiteral("Class:"), this);
    grid->addWidget(Label_Name, 5, 0, 1, 2);
    grid->addWidget(Label_Class, 6, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    auto* bottom = new QHBoxLayout;
    CheckBox_LivePreview = new QCheckBox(QStringLiteral(" Live Preview (Echtzeitaktualisierung)"), this);
    bottom->addWidget(CheckBox_LivePreview);
    bottom->addStretch(1);
    Button_Verwerfen = new QPushButton(QStringLiteral("Änderungen verwerfen"), this);
    Button_Uebernehmen = new QPushButton(QStringLiteral("Übernehmen"), this);
    Button_OK = new QPushButton(QStringLiteral("&OK"), this);
    Button_Abbrechen = new QPushButton(QStringLiteral("Abbrechen"), this);
    for (QPushButton* b : {Button_Verwerfen, Button_Uebernehmen, Button_OK, Button_Abbrechen}) {
        // Push buttons in a QDialog are auto-default unless told otherwise, so Enter pressed in
        // one of the lists could trigger a button.
        b->setAutoDefault(false);
        bottom->addWidget(b);
    }
    layout->addLayout(bottom);

    // Closes without saving; changes that were not applied disappear with the dialog's working
    // documents.
    connect(Button_Abbrechen, &QPushButton::clicked, this, [this] { done(mrAbort); });
    // The handlers that reach the database run through CallGuarded. The plain connections further
    // down work on documents already in memory.
    connect(Button_OK, &QPushButton::clicked, this, [this] { CallGuarded([this] { Button_OKClick(); }); });
    connect(Button_Uebernehmen, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { Button_UebernehmenClick(); }); });
    connect(CheckBox_GlobaleGruppen, &QCheckBox::toggled, this,
            [this] { CallGuarded([this] { LoadGroups(); }); });
    connect(ListView_Benutzergruppen, &QListWidget::currentItemChanged, this,
            [this] { CallGuarded([this] { groupSelected(); }); });
    connect(TreeView_Objektliste, &QTreeWidget::currentItemChanged, this, [this] { nodeSelected(); });
    // The top item stands for the form itself and holds all other items, so it is expanded again
    // at once when a double click or key collapses it.
    connect(TreeView_Objektliste, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (!item->parent())
            item->setExpanded(true);
    });
    // itemChanged also fires while nodeSelected fills the list in code; rightToggled tells the two
    // cases apart by m_filling.
    connect(CheckListBox_Rechte, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { rightToggled(item); });
}

TFORM_DLG_OBJEKTRECHTE::~TFORM_DLG_OBJEKTRECHTE() = default;

TModalResult TFORM_DLG_OBJEKTRECHTE::ShowModal()
{
    return exec();
}

// Must run before any group is loaded or saved, since m_rootClass is the key of the stored rows
// and m_default is the base for both merging and comparing.
void TFORM_DLG_OBJEKTRECHTE::FillObjectList(QWidget* RootObject)
{
    m_root = RootObject;
    m_rights = TOstraDevSecureObjects::Of(RootObject);
    m_rootClass = RightsClassName(RootObject);
    if (m_rights) {
        m_rights->EnsureDefaultXMLData();
        // QDomDocument copies share their nodes, so a deep clone is needed to keep the dialog's
        // defaults apart from those of the secured form.
        m_default = m_rights->DefaultXMLData().cloneNode(true).toDocument();
    } else {
        // Without a secure-objects child the defaults consist of a bare root element, so
        // rightToggled finds no element to change.
        m_default = NewRightsDocument(m_rootClass);
    }

    TreeView_Objektliste->clear();
    // The caption drops the first character of the class name, for example TFRAME_X appears as
    // FRAME_X. The full name stays in m_rootClass for the database.
    auto* top = new QTreeWidgetItem(QStringList{m_rootClass.mid(1)});
    top->setData(0, ComponentRole, QVariant::fromValue<QObject*>(RootObject));
    TreeView_Objektliste->addTopLevelItem(top);
    if (m_rights) {
        for (const QPointer<QObject>& o : m_rights->ObjectList()) {
            // The list holds guarded pointers, and a component destroyed since its registration is
            // skipped.
            if (!o)
                continue;
            // The caption falls back to the object name: an action with the text Print and the
            // name Action1 is listed as Print, and as Action1 if its text is blank. The caption is
            // for display; lookups go by object name.
            QString caption = o->objectName();
            if (auto* action = qobject_cast<QAction*>(o.data());
                action && !action->text().trimmed().isEmpty())
                caption = action->text();
            else if (auto* node = dynamic_cast<TOstraDevNodeObject*>(o.data());
                     node && !node->FNodeText.trimmed().isEmpty())
                caption = node->FNodeText;
            auto* item = new QTreeWidgetItem(QStringList{caption});
            item->setData(0, ComponentRole, QVariant::fromValue<QObject*>(o.data()));
            top->addChild(item);
        }
    }
    top->setExpanded(true);
    TreeView_Objektliste->setCurrentItem(top);
    // Loading the groups comes last, because groupSelected ends by showing the rights of the
    // current tree item, which is set just above.
    LoadGroups();
}

void TFORM_DLG_OBJEKTRECHTE::LoadGroups()
{
    TADOQuery query(&DM->ADOConnection);
    query.SQL.Add(QStringLiteral("SELECT * FROM systab_benutzergruppen"));
    query.SQL.Add(QStringLiteral("WHERE 1"));
    query.SQL.Add(QStringLiteral("AND Standort_ID = ") + activeStandort());
    // AND binds tighter than OR, so for location 3 the condition reads as location 3 or location
    // 255, and the checked box adds groups without removing any.
    if (CheckBox_GlobaleGruppen->isChecked())
        query.SQL.Add(QStringLiteral("OR Standort_ID = 255"));
    query.Open();
    {
        // Signals stay blocked while the list is rebuilt, otherwise clearing it could call
        // groupSelected in the middle of the refill.
        const QSignalBlocker block(ListView_Benutzergruppen);
        ListView_Benutzergruppen->clear();
        for (query.First(); !query.Eof(); query.Next()) {
            auto* item = new QListWidgetItem(query.FieldByName(QStringLiteral("Bezeichnung")).AsString(),
                                             ListView_Benutzergruppen);
            item->setData(GroupRole, query.FieldByName(QStringLiteral("Benutzergruppe_ID")).AsInteger());
        }
    }
    if (ListView_Benutzergruppen->count() > 0)
        ListView_Benutzergruppen->setCurrentRow(0);
    // Needed for an empty list, where no signal arrives and the check boxes must still be
    // refreshed. After setCurrentRow it repeats the selection cheaply, because the group's
    // document is cached by then.
    groupSelected();
}

int TFORM_DLG_OBJEKTRECHTE::SelectedGroup() const
{
    QListWidgetItem* item = ListView_Benutzergruppen->currentItem();
    return item ? item->data(GroupRole).toInt() : 0;
}

// Changing the row fires the selection signal and so loads the group's document. An ID that is not
// in the list leaves the selection as it is.
void TFORM_DLG_OBJEKTRECHTE::SelectGroup(int GroupID)
{
    for (int i = 0; i < ListView_Benutzergruppen->count(); ++i)
        if (ListView_Benutzergruppen->item(i)->data(GroupRole).toInt() == GroupID)
            ListView_Benutzergruppen->setCurrentRow(i);
}

const QDomDocument& TFORM_DLG_OBJEKTRECHTE::GroupXMLData(int GroupID) const
{
    // Returning a reference needs an object that outlives the call. The empty document yields null
    // elements, so callers can chain element lookups without testing first.
    static const QDomDocument empty;
    const auto it = m_groupXML.constFind(GroupID);
    return it == m_groupXML.constEnd() ? empty : it.value();
}

void TFORM_DLG_OBJEKTRECHTE::groupSelected()
{
    const int group = SelectedGroup();
    // The ID alone cannot tell a missing selection from a group numbered 0, hence the additional
    // test of the current item.
    if (group == 0 && !ListView_Benutzergruppen->currentItem()) {
        nodeSelected();
        return;
    }
    // The working document is built once for each group. Later selections reuse it, which keeps
    // unsaved toggles when the user switches between groups.
    if (!m_groupXML.contains(group)) {
        // Starting from a full copy of the defaults gives every recorded component all its
        // attributes; the stored text holds deviations alone. With defaults Visible=True and
        // Enabled=True for Button1 and a stored Enabled=False, the result is Visible=True and
        // Enabled=False.
        QDomDocument working = m_default.cloneNode(true).toDocument();
        QDomDocument stored;
        // If there is no stored text or it does not parse, the group starts with the plain
        // defaults.
        if (stored.setContent(storedDefinition(m_rootClass, group))) {
            const QDomElement root = working.documentElement();
            for (QDomElement s = stored.documentElement().firstChildElement(); !s.isNull();
                 s = s.nextSiblingElement()) {
                // The element is a handle to a node inside the working document, so setting
                // attributes on it changes that document. Stored elements or attributes unknown to
                // the defaults are left out.
                QDomElement w = root.firstChildElement(s.tagName());
                if (w.isNull())
                    continue;
                const QDomNamedNodeMap attributes = s.attributes();
                for (int i = 0; i < attributes.count(); ++i) {
                    const QDomAttr a = attributes.item(i).toAttr();
                    if (w.hasAttribute(a.name()))
                        w.setAttribute(a.name(), a.value());
                }
            }
        }
        m_groupXML.insert(group, working);
    }
    nodeSelected();
}

// The tree items carry plain pointers, so the listed components must stay alive while the dialog
// is in use.
QObject* TFORM_DLG_OBJEKTRECHTE::selectedComponent() const
{
    QTreeWidgetItem* item = TreeView_Objektliste->currentItem();
    return item ? item->data(0, ComponentRole).value<QObject*>() : nullptr;
}

void TFORM_DLG_OBJEKTRECHTE::nodeSelected()
{
    // Creating items and setting their check states emits itemChanged; the flag keeps rightToggled
    // from recording this as a user's change.
    m_filling = true;
    CheckListBox_Rechte->clear();
    QObject* component = selectedComponent();
    if (component) {
        // Elements are found by object name, the same key under which the defaults were recorded.
        // A component without an element shows all its boxes unchecked.
        const QDomElement element =
            GroupXMLData(SelectedGroup()).documentElement().firstChildElement(component->objectName());
        for (const QString& p : SecuredProperties(component)) {
            auto* item = new QListWidgetItem(p, CheckListBox_Rechte);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(!element.isNull() && RightsBoolValue(element.attribute(p)) ? Qt::Checked
                                                                                           : Qt::Unchecked);
        }
        Label_Name->setText(QStringLiteral("Name: ") + component->objectName());
        Label_Class->setText(QStringLiteral("Class: ") + RightsClassName(component));
    }
    m_filling = false;
}

// Only attributes already present in the working document are changed, so a toggle cannot add a
// property that the defaults do not have.
void TFORM_DLG_OBJEKTRECHTE::rightToggled(QListWidgetItem* item)
{
    if (m_filling || !ListView_Benutzergruppen->currentItem())
        return;
    QObject* component = selectedComponent();
    if (!component)
        return;
    const int group = SelectedGroup();
    auto it = m_groupXML.find(group);
    if (it == m_groupXML.end())
        return;
    QDomElement element = it.value().documentElement().firstChildElement(component->objectName());
    if (element.isNull() || !element.hasAttribute(item->text()))
        return;
    element.setAttribute(item->text(), RightsBoolText(item->checkState() == Qt::Checked));
    // The group stays marked even if the box is switched back to its first state; saveGroup then
    // works out that nothing differs.
    m_changed.insert(group);
}

// Builds a fresh document with just the attributes that differ from the defaults. If Edit1
// defaults to Visible=True, Enabled=True and ReadOnly=False and the group has ReadOnly=True, the
// result has one Edit1 element with ReadOnly=True.
bool TFORM_DLG_OBJEKTRECHTE::saveGroup(int groupID)
{
    const auto it = m_groupXML.constFind(groupID);
    // A group that was never selected has no working document and therefore nothing to save, which
    // counts as success.
    if (it == m_groupXML.constEnd())
        return true;
    QDomDocument deviations = NewRightsDocument(m_rootClass);
    QDomElement out = deviations.documentElement();
    bool differs = false;
    const QDomElement defaults = m_default.documentElement();
    for (QDomElement w = it.value().documentElement().firstChildElement(); !w.isNull();
         w = w.nextSiblingElement()) {
        const QDomElement d = defaults.firstChildElement(w.tagName());
        QDomElement changed;
        const QDomNamedNodeMap attributes = w.attributes();
        for (int i = 0; i < attributes.count(); ++i) {
            const QDomAttr a = attributes.item(i).toAttr();
            // Values are compared by meaning and not by spelling, so a stored 1 equals a default
            // of True and is not a deviation.
            if (RightsBoolValue(a.value()) == RightsBoolValue(d.attribute(a.name())))
                continue;
            // The element is created at its first differing attribute, so unchanged components
            // leave no empty elements behind.
            if (changed.isNull())
                changed = out.appendChild(deviations.createElement(w.tagName())).toElement();
            changed.setAttribute(a.name(), a.value());
            differs = true;
        }
    }
    const QString text = deviations.toString();

    bool exists = false;
    // The row is read again at save time, so the choice between insert, delete and update follows
    // the current database state and not the one seen when the group was selected.
    const QString stored = storedDefinition(m_rootClass, groupID, &exists);
    TConnection& conn = DM->ADOConnection;
    const QString where = QStringLiteral(" WHERE Rootobject = ") + sqlfString(m_rootClass, true) +
                          QStringLiteral(" AND Benutzergruppe_ID = ") + QString::number(groupID);
    // Refused, the group keeps its changes in the dialog, for a later save.
    const bool written = InteractiveSave(conn, RechteGesperrtText(), [&] {
        if (!exists) {
            conn.ExecSQL(
                QStringLiteral("INSERT INTO systab_benutzergruppe_rechte (Benutzergruppe_ID, Definition, "
                               "Rootobject) VALUES (") +
                QString::number(groupID) + QStringLiteral(", ") + sqlfString(text, true) +
                QStringLiteral(", ") + sqlfString(m_rootClass, true) + QStringLiteral(")"));
        } else if (!differs) {
            // When nothing differs, the defaults say it all and the existing row is removed.
            conn.ExecSQL(QStringLiteral("DELETE FROM systab_benutzergruppe_rechte") + where);
        } else if (stored != text) {
            conn.ExecSQL(QStringLiteral("UPDATE systab_benutzergruppe_rechte SET Definition = ") +
                         sqlfString(text, true) + where);
        }
    });
    if (written)
        m_changed.remove(groupID);
    return written;
}

QString RechteGesperrtText()
{
    return GesperrtText(QStringLiteral("Die Rechte der Benutzergruppe werden"));
}

// Saves the selected group alone; other changed groups stay marked for a later save or for OK.
void TFORM_DLG_OBJEKTRECHTE::Button_UebernehmenClick()
{
    if (ListView_Benutzergruppen->currentItem())
        saveGroup(SelectedGroup());
}

void TFORM_DLG_OBJEKTRECHTE::Button_OKClick()
{
    // saveGroup removes saved groups from m_changed, so the loop runs over a copy.
    const QList<int> changed(m_changed.cbegin(), m_changed.cend());
    // The first refused group ends the loop and keeps the dialog open. Groups saved before it are
    // no longer marked, so the next OK continues with the rest.
    for (int group : changed)
        if (!saveGroup(group))
            return;
    done(mrOk);
}
