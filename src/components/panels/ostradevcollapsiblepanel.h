#pragma once

#include "components/controlhelpers.h"
#include "platform/colors.h"
#include "platform/controlbase.h"

#include <QWidget>

// What the folding panels have in common: a title line of TitleHeight that stays when the
// panel folds, and a content area that unfolds to ExpandHeight. Expand and Collapse fold
// silently and then fire OnExpand / OnCollapse; TitleClick toggles.
class TOstraDevCustomCollapsiblePanel : public QWidget, public TLoadable
{
public:
    TOstraDevCustomCollapsiblePanel(QWidget* parent, int expandHeight, int titleHeight);

    virtual void Expand();
    virtual void Collapse();
    virtual void TitleClick();

    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    // Recomputes title height and minimum width from the font and caption.
    virtual void UpdateTitleSize() = 0;
    int TitleHeight() const { return m_titleHeight; }
    int MinWidth() const { return m_minWidth; }

    bool Expanded() const { return m_expanded; }
    void SetExpanded(bool value);
    int ExpandHeight() const { return m_expandHeight; }
    void SetExpandHeight(int value);
    TColor Color() const { return m_color; }
    void SetColor(TColor value);
    TColor FontColor() const { return m_fontColor; }
    void SetFontColor(TColor value);
    bool TabStop() const { return m_tabStop; }
    void SetTabStop(bool value);

    QSize sizeHint() const override;
    // Unfolded, never lower than what the content needs: a layout short of room squeezes the
    // controls beside the panel, not those inside it.
    QSize minimumSizeHint() const override;

    TNotifyEvent OnCollapse;
    TNotifyEvent OnExpand;
    TNotifyEvent OnTitleClick;
    TNotifyEvent OnClick;

protected:
    // Fold and unfold without events.
    void InternalExpand();
    void InternalCollapse();
    QWidget* FirstFocusableChild() const;
    // Runs after every silent fold or unfold, before the repaint.
    virtual void FoldChanged() {}
    virtual void Invalidate() { update(); }
    virtual void RepaintTitle();
    // Forgets a hover or press on the title once the mouse enters or leaves.
    virtual void ResetTitleMouse();

    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    int m_minWidth = 0;
    int m_titleHeight;
    int m_expandHeight;
    bool m_expanded = false;
    bool m_titleDown = false;
    bool m_titleHover = false;
    TColor m_color = clBtnFace;
    TColor m_fontColor = clWindowText;
    bool m_tabStop = false;

private:
    bool m_inSetBounds = false;
};
