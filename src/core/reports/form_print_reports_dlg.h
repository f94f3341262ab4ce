#pragma once

#include "platform/dialogs.h"

#include <QDialog>

#include <memory>

class OstraDevReport;
class TFRAME_DEFAULT;
class QPushButton;
class QTreeWidget;

// "Druckreports": the templates of a frame, with preview, print and the designer.
class TForm_Print_Reports_Dlg : public QDialog
{
    Q_OBJECT
public:
    explicit TForm_Print_Reports_Dlg(TFRAME_DEFAULT* frame, QWidget* parent = nullptr);
    ~TForm_Print_Reports_Dlg() override;

    QTreeWidget* ListView_Reports = nullptr;
    QPushButton* BitBtn_Preview = nullptr;
    QPushButton* BitBtn_Print = nullptr;
    QPushButton* BitBtn_ReportDesigner = nullptr;
    QPushButton* BitBtn_Abort = nullptr;

    // Creates (or finds) a holder per stored template of the frame's class at location 0 and
    // the active location, sorted by name. A frame without any gets its ready list.
    void LoadAndCreateOstraDevReportsOnFrame(TFRAME_DEFAULT* Frame);
    // With Offer, the frame lists the rows it shows as the template "Liste (Vorlage)", built
    // afresh from its grid; without (or when the frame shows no rows), it lists none.
    void OfferReadyList(TFRAME_DEFAULT* Frame, bool Offer);
    void GetReportsOnListView(const QList<OstraDevReport*>& RepList);
    void ListView_ReportsChange();
    void ListView_ReportsDblClick();
    void BitBtn_PreviewClick(QPushButton* Sender);
    void InitReport(int Mode, OstraDevReport* Rep);

    TModalResult ShowModal();

private:
    TFRAME_DEFAULT* m_frame = nullptr;
    std::unique_ptr<OstraDevReport> m_blank;
};
