#pragma once

#include "platform/dialogs.h"

#include <QDialog>

#include <functional>

class QAction;
class QPushButton;
class QTreeWidget;
class TOstraDevQuorvelFavorites;

// "Favoritenverwaltung": order and delete the user's favourites.
class TForm_DLG_Favoritenverwaltung : public QDialog
{
public:
    explicit TForm_DLG_Favoritenverwaltung(QWidget* parent = nullptr);

    QTreeWidget* ListView_Favoriten = nullptr;
    QPushButton* Button_OK = nullptr;
    QPushButton* Button_Abbrechen = nullptr;
    QPushButton* Button_Up = nullptr;
    QPushButton* Button_Down = nullptr;
    QPushButton* Button_Loeschen = nullptr;

    // False (with a message) for a missing or empty list: the dialog is not shown then.
    bool Load_Favoriten(TOstraDevQuorvelFavorites* AFavList);
    // Rebuilds the list from the entries in their order; false when an entry's action is gone.
    bool Update_Favoriten(TOstraDevQuorvelFavorites& AFavList,
                          const std::function<QAction*(const QString&)>& FindAction);
    void Button_LoeschenClick();
    TModalResult ShowModal() { return exec(); }

protected:
    void keyPressEvent(QKeyEvent* e) override;
};
