#pragma once

#include "platform/dialogs.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QStatusBar;

// "Verbindungsabbruch": tells the user that the database server is gone and that the program
// ends now. Its only button closes it with the result "abort".
class TFORM_DLG_ReConnectDB : public QDialog
{
    Q_OBJECT

public:
    explicit TFORM_DLG_ReConnectDB(QWidget* parent = nullptr);

    TModalResult ShowModal();

    // The support page behind the link label.
    static QString SupportWebAddress();

    QLabel* Image = nullptr;
    QLabel* Label_Text = nullptr;
    QLabel* Label_Link = nullptr;
    QStatusBar* StatusBar = nullptr;
    QPushButton* Button_Beenden = nullptr;

    void Button_BeendenClick();
    void Label_LinkClick();
};
