#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QStatusBar;

// The one progress window of the program, driven by ShowProgress. The user cannot close it.
class TFORM_Progress : public QDialog
{
public:
    explicit TFORM_Progress(QWidget* parent = nullptr);
    ~TFORM_Progress() override;

    int Position() const { return FPosition; }
    void SetPosition(int value);
    int Max() const { return FMax; }
    void SetMax(int value);
    QString InfoText() const;
    void SetInfoText(const QString& text);

    QLabel* Label_Fortschritt = nullptr;
    QProgressBar* ProgressBar_Fortschritt = nullptr;
    QStatusBar* StatusBar_Info = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    int FPosition = 0;
    int FMax = 100;
    QLabel* m_infoPanel = nullptr;
};

// The progress window while it exists, else nullptr.
TFORM_Progress* FORM_Progress();

// Creates the window on the first call of a run (AStart and AMax count only then), moves it to
// APosition and shows AText (an empty text keeps the previous one). A position at or above the
// maximum closes the window, so the next call starts a new run.
void ShowProgress(int AStart, int AMax, int APosition, const QString& AText);
// Closes the window of an unfinished run.
void CloseProgress();

// Closes the window of its run when it goes out of scope, so a caller that fails half way
// leaves no window on top of everything.
class TProgressRun
{
public:
    TProgressRun() = default;
    ~TProgressRun() { CloseProgress(); }
    TProgressRun(const TProgressRun&) = delete;
    TProgressRun& operator=(const TProgressRun&) = delete;
};
