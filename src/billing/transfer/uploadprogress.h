#pragma once

#include <QDialog>

class QProgressBar;
class TStatusBar;

// The small window that follows an upload file by file.
class TForm_UploadProgress : public QDialog
{
    Q_OBJECT

public:
    explicit TForm_UploadProgress(QWidget* parent = nullptr);

    // Bar maximum and position, and the file's name in the status bar.
    void UpdateProgressBar(int Max, int pos, const QString& FileName);

    QProgressBar* ProgressBar1 = nullptr;
    TStatusBar* StatusBar1 = nullptr;
};
