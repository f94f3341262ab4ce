/*
 * Declares a collapsible panel whose title shows a chevron and a caption, with its own look under
 * the mouse. Setters store their value and repaint; those that affect the minimum width or the
 * content margins also renew that geometry. Folding itself, its events and the hover and pressed
 * flags come from the base class.
 */
#pragma once

#include "components/panels/ostradevcollapsiblepanel.h"
#include "components/painting.h"

enum TOstraDevChevronStyle
{
    // A double angle character, turned to point up or down.
    cstSimple,
    // Shaded discs with a chevron drawn from two lines.
    cstIcon
};
// Edge around the content area, painted only while unfolded. Any value but bvNone adds 2 pixels to
// each content margin, folded or not.
enum TOstraDevFrameCut
{
    bvNone,
    bvLowered,
    bvRaised
};

// A light collapsible section: a title line with a chevron and the caption.
class TOstraDevCustomChevronPanel : public TOstraDevCustomCollapsiblePanel
{
public:
    explicit TOstraDevCustomChevronPanel(QWidget* parent = nullptr);

    void UpdateTitleSize() override;
    // The chevron box and the caption rectangle of the title.
    QRect ChevronRect() const;
    QRect CaptionRect() const;
    // The colours the title is painted with in the current state.
    struct TitleColors
    {
        TColor symbol, button, text;
        TFontStyles style;
    };
    // Computed anew from the hover and enabled state on each call, so nothing has to be refreshed
    // when a colour changes.
    TitleColors CurrentTitleColors() const;

    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment value);
    TColor FontHoverColor() const { return m_fontHoverColor; }
    void SetFontHoverColor(TColor value);
    TFontStyles FontHoverStyle() const { return m_fontHoverStyle; }
    void SetFontHoverStyle(TFontStyles value);
    TColor ChevronButtonColor() const { return m_chevronButtonColor; }
    void SetChevronButtonColor(TColor value);
    TColor ChevronHoverColor() const { return m_chevronHoverColor; }
    void SetChevronHoverColor(TColor value);
    TColor ChevronSymbolColor() const { return m_chevronSymbolColor; }
    void SetChevronSymbolColor(TColor value);
    bool TitleFocusRect() const { return m_titleFocusRect; }
    void SetTitleFocusRect(bool value);
    bool TitleEllipsis() const { return m_titleEllipsis; }
    void SetTitleEllipsis(bool value);
    TOstraDevFrameCut ClientFrame() const { return m_clientFrame; }
    void SetClientFrame(TOstraDevFrameCut value);
    TOstraDevChevronStyle ChevronStyle() const { return m_chevronStyle; }
    void SetChevronStyle(TOstraDevChevronStyle value);
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& value);
    bool TitleHover() const { return m_titleHover; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FoldChanged() override;
    void ApplyContentMargins();

    // Holds only taLeftJustify or taRightJustify; right puts the chevron at the left end.
    TAlignment m_alignment = taRightJustify;
    TColor m_fontHoverColor;
    TFontStyles m_fontHoverStyle;
    TColor m_chevronButtonColor = clBtnFace;
    // Mixed half and half into the button colour on hover, and for cstSimple into the symbol
    // colour too.
    TColor m_chevronHoverColor = clBtnHighlight;
    TColor m_chevronSymbolColor = clBtnText;
    bool m_titleFocusRect = false;
    // While set, the minimum width is measured from a short sample instead of the caption.
    bool m_titleEllipsis = true;
    TOstraDevFrameCut m_clientFrame = bvNone;
    TOstraDevChevronStyle m_chevronStyle = cstSimple;
    QString m_caption;
    TAccelerator m_accelerator;
};

// The ready-made variant: it starts unfolded and can be reached with the Tab key.
class TOstraDevChevronPanel : public TOstraDevCustomChevronPanel
{
public:
    explicit TOstraDevChevronPanel(QWidget* parent = nullptr);
};
