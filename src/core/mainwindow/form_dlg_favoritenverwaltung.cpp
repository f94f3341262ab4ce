/*
 * Shows the favourites as a list that can be reordered and thinned out. Load_Favoriten copies
 * captions and action names into the tree, and the buttons then change only this copy.
 * Update_Favoriten writes the tree back into the favourites object, so a caller that skips it
 * after a cancel leaves that object as it was. Storing in the database is not done here.
 */
#include "core/mainwindow/form_dlg_favoritenverwaltung.h"

#include "core/data/functions_global.h"
#include "core/mainwindow/favorites.h"
#include "platform/screenfit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TForm_DLG_Favoritenverwaltung::TForm_DLG_Favoritenverwaltung(QWidget* parent) : QDialog(parent)
{
    SetFixedBorder(this);
    setObjectName(QStringLiteral("Form_DLG_Favoritenverwaltung"));
    setWindowTitle(QStringLiteral("Favoritenverwaltung"));
    resize(474, 467);
    auto* layout = new QHBoxLayout(this);
    ListView_Favoriten = new QTreeWidget(this);
    ListView_Favoriten->setObjectName(QStringLiteral("ListView_Favoriten"));
    ListView_Favoriten->setColumnCount(2);
    ListView_Favoriten->setHeaderLabels({QStringLiteral("Bezeichnung"), QString()});
    // The hidden second column carries the action name of each entry. It moves and disappears with
    // its row, and Update_Favoriten needs it to find the action again.
    ListView_Favoriten->setColumnHidden(1, true);
    ListView_Favoriten->setRootIsDecorated(false);
    ListView_Favoriten->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    layout->addWidget(ListView_Favoriten, 1);
    auto* buttons = new QVBoxLayout;
    layout->addLayout(buttons);
    Button_Up = new QPushButton(QStringLiteral("▲"), this);
    Button_Up->setToolTip(QStringLiteral("Favoriten nach oben verschieben"));
    Button_Down = new QPushButton(QStringLiteral("▼"), this);
    Button_Down->setToolTip(QStringLiteral("Favoriten nach unten verschieben"));
    Button_Loeschen = new QPushButton(QStringLiteral("Löschen"), this);
    Button_OK = new QPushButton(QStringLiteral("OK"), this);
    Button_Abbrechen = new QPushButton(QStringLiteral("&Abbrechen"), this);
    for (QPushButton* b : {Button_Up, Button_Down, Button_Loeschen})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(Button_OK);
    buttons->addWidget(Button_Abbrechen);
    // A QPushButton in a dialog is auto-default unless told otherwise; switching this off keeps
    // the Enter key from clicking one of them by accident, for instance Löschen.
    for (QPushButton* b : {Button_Up, Button_Down, Button_Loeschen, Button_OK, Button_Abbrechen})
        b->setAutoDefault(false);
    connect(Button_Up, &QPushButton::clicked, this, [this] { MoveListViewItem(ListView_Favoriten, 2); });
    connect(Button_Down, &QPushButton::clicked, this, [this] { MoveListViewItem(ListView_Favoriten, 3); });
    connect(Button_Loeschen, &QPushButton::clicked, this, [this] { Button_LoeschenClick(); });
    connect(Button_OK, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(Button_Abbrechen, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

bool TForm_DLG_Favoritenverwaltung::Load_Favoriten(TOstraDevQuorvelFavorites* AFavList)
{
    if (!AFavList || AFavList->Count() == 0) {
        MessageDlg(QStringLiteral("Keine Favoritenliste vorhanden!"), mtInformation, mbOK);
        return false;
    }
    ListView_Favoriten->clear();
    for (int i = 0; i < AFavList->Count(); ++i)
        ListView_Favoriten->addTopLevelItem(
            new QTreeWidgetItem(QStringList{AFavList->Items(i)->FDisplayText, AFavList->Items(i)->FAction}));
    return true;
}

// The favourites are cleared before the entries are added again, so AFavList is changed even when
// the result is false. With five entries of which one has lost its action, AddFavUser refuses that
// one, the count is 4 instead of 5 and the result is false, while the other four are in the list.
bool TForm_DLG_Favoritenverwaltung::Update_Favoriten(
    TOstraDevQuorvelFavorites& AFavList, const std::function<QAction*(const QString&)>& FindAction)
{
    AFavList.Clear();
    const int entries = ListView_Favoriten->topLevelItemCount();
    for (int i = 0; i < entries; ++i) {
        QTreeWidgetItem* item = ListView_Favoriten->topLevelItem(i);
        AFavList.AddFavUser(item->text(0), FindAction ? FindAction(item->text(1)) : nullptr, false, 0);
    }
    return AFavList.Count() == entries;
}

void TForm_DLG_Favoritenverwaltung::Button_LoeschenClick()
{
    QTreeWidgetItem* item = ListView_Favoriten->currentItem();
    // An item can stay the current one without being selected, so both are checked; otherwise an
    // entry that is not highlighted could be deleted.
    if (!item || !item->isSelected()) {
        MessageDlg(QStringLiteral("Sie müssen einen Favoriten zum Löschen auswählen"), mtInformation, mbOK);
        return;
    }
    // Deleting a QTreeWidgetItem also takes it out of its tree, so no separate removal is needed.
    if (MessageDlg(item->text(0) + QStringLiteral(" aus Favoriten löschen"), mtConfirmation, mbYesNo) ==
        mrYes)
        delete item;
}

void TForm_DLG_Favoritenverwaltung::keyPressEvent(QKeyEvent* e)
{
    // The modifiers must be exactly Ctrl. Delete alone, or together with Shift as well, goes on to
    // QDialog, which also handles Escape.
    if (e->key() == Qt::Key_Delete && e->modifiers() == Qt::ControlModifier) {
        Button_LoeschenClick();
        return;
    }
    QDialog::keyPressEvent(e);
}
