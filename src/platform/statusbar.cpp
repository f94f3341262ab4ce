/*
 * Keeps the labels of a status bar in step with its panel list: adding a panel or changing a width
 * lays out all labels again.
 */
#include "platform/statusbar.h"

#include <QLabel>

QString TStatusPanel::Text() const
{
    return m_label->text();
}

void TStatusPanel::SetText(const QString& text)
{
    m_label->setText(text);
}

void TStatusPanel::SetWidth(int width)
{
    m_width = width;
    m_bar->relayout();
}

TStatusPanel& TStatusPanels::Add(const QString& text, int width)
{
    auto* label = new QLabel(text, m_bar);
    m_panels.push_back(std::make_unique<TStatusPanel>(m_bar, label));
    // SetWidth also triggers the relayout that puts the new label into the bar.
    m_panels.back()->SetWidth(width);
    return *m_panels.back();
}

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent) {}

void TStatusBar::relayout()
{
    const int count = m_panels.Count();
    // All labels come out first because addWidget appends; removeWidget hides them, hence the
    // show() below.
    for (int i = 0; i < count; ++i)
        removeWidget(m_panels[i].Label());
    for (int i = 0; i < count; ++i) {
        QLabel* label = m_panels[i].Label();
        const bool last = i == count - 1;
        label->setMinimumWidth(m_panels[i].Width());
        label->setMaximumWidth(last ? QWIDGETSIZE_MAX : m_panels[i].Width());
        addWidget(label, last ? 1 : 0);
        label->show();
    }
}
