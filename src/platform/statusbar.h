/*
 * A status bar owns a list of panels, each pairing a label with a width. A width change goes from
 * the panel to the bar, which then lays out the whole list. List and panels hold a plain pointer
 * back to the bar.
 */
#pragma once

#include <QStatusBar>
#include <QString>

#include <memory>
#include <vector>

class QLabel;
class TStatusBar;

// One text field of a status bar.
class TStatusPanel
{
public:
    TStatusPanel(TStatusBar* bar, QLabel* label) : m_bar(bar), m_label(label) {}

    QString Text() const;
    void SetText(const QString& text);
    int Width() const { return m_width; }
    void SetWidth(int width);
    QLabel* Label() const { return m_label; }

private:
    TStatusBar* m_bar;
    // Add creates it as a child of the bar, so Qt deletes it, not the panel.
    QLabel* m_label;
    int m_width = 50;
};

class TStatusPanels
{
public:
    explicit TStatusPanels(TStatusBar* bar) : m_bar(bar) {}

    int Count() const { return int(m_panels.size()); }
    // The index is not checked and must lie between 0 and Count() - 1.
    TStatusPanel& operator[](int index) const { return *m_panels[size_t(index)]; }
    TStatusPanel& Items(int index) const { return (*this)[index]; }
    TStatusPanel& Add(const QString& text = QString(), int width = 50);

private:
    TStatusBar* m_bar;
    // Held by pointer, so a reference returned by Add stays valid when the vector grows.
    std::vector<std::unique_ptr<TStatusPanel>> m_panels;
};

// A status bar of text panels side by side; the last panel takes the remaining width.
class TStatusBar : public QStatusBar
{
    Q_OBJECT

public:
    explicit TStatusBar(QWidget* parent = nullptr);

    TStatusPanels& Panels() { return m_panels; }
    const TStatusPanels& Panels() const { return m_panels; }

private:
    friend class TStatusPanel;
    friend class TStatusPanels;
    void relayout();

    TStatusPanels m_panels{this};
};
