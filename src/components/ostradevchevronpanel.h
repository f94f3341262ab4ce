/*
 * Declares a panel with a clickable title that can be expanded and collapsed. Its settings and
 * current state are private fields: the getters return them directly, while changes go through
 * setters, so that a change can be followed by a repaint or a new layout. Input arrives through
 * the overridden Qt event handlers, and the owner hears of what happened through the public notify
 * fields.
 */
#pragma once

#include "components/controlhelpers.h"
#include "components/painting.h"
#include "platform/controlbase.h"

#include <QWidget>

enum TOstraDevChevronStyle { cstSimple, cstIcon };
// These enumerators are unscoped, so their names are visible in every file that includes this
// header and must not clash with others there.
enum TOstraDevFrameCut { bvNone, bvLowered, bvRaised };

// A light collapsible section: a title line with a chevron and the caption.
class TOstraDevCustomChevronPanel : public QWidget, public TLoadable
{
public:
    explicit TOstraDevCustomChevronPanel(QWidget* parent = nullptr);

    // Virtual like Collapse and TitleClick, so a derived panel can extend or replace the reaction.
    virtual void Expand();
    virtual void Collapse();
    virtual void TitleClick();

    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    void UpdateTitleSize();
    int TitleHeight() const { return m_titleHeight; }
    int MinWidth() const { return m_minWidth; }
    // The chevron box and the caption rectangle of the title.
    QRect ChevronRect() const;
    QRect CaptionRect() const;
    // The colours the title is painted with in the current state.
    struct TitleColors
    {
        TColor symbol, button, text;
        TFontStyles style;
    };
    // Returned by value: the result is a snapshot and does not follow a later change of state.
    TitleColors CurrentTitleColors() const;

    bool Expanded() const { return m_expanded; }
    void SetExpanded(bool value);
    int ExpandHeight() const { return m_expandHeight; }
    void SetExpandHeight(int value);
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
    TColor Color() const { return m_color; }
    void SetColor(TColor value);
    TColor FontColor() const { return m_fontColor; }
    void SetFontColor(TColor value);
    bool TabStop() const { return m_tabStop; }
    void SetTabStop(bool value);
    bool TitleHover() const { return m_titleHover; }

    // A layout may keep this size until updateGeometry is called, so a change that alters the
    // result needs that call.
    QSize sizeHint() const override;

    // The class has no Q_OBJECT and so no signals of its own; the owner assigns these fields
    // instead. For the same reason a cast to this class needs dynamic_cast, not qobject_cast.
    TNotifyEvent OnCollapse;
    TNotifyEvent OnExpand;
    TNotifyEvent OnTitleClick;
    TNotifyEvent OnClick;

protected:
    // Qt calls this when a repaint is due; other code asks for one with update().
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Qt sends keys to the widget that has the focus, so this depends on the focus policy.
    void keyPressEvent(QKeyEvent* event) override;
    // The parameter has to be QEnterEvent, unlike the plain QEvent of leaveEvent, or the override
    // no longer matches the base class.
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Private and not virtual, unlike Expand and Collapse, so derived classes can neither call nor
    // replace it.
    void InternalExpand();
    void InternalCollapse();
    void ApplyContentMargins();
    void RepaintTitle();

    int m_minWidth = 0;
    bool m_titleDown = false;
    bool m_titleHover = false;
    TAlignment m_alignment = taRightJustify;
    // Has a value from the start, although the panel begins with m_expanded false.
    int m_expandHeight = 180;
    bool m_expanded = false;
    int m_titleHeight = 21;
    TColor m_fontHoverColor;
    TFontStyles m_fontHoverStyle;
    TColor m_chevronButtonColor = clBtnFace;
    TColor m_chevronHoverColor = clBtnHighlight;
    TColor m_chevronSymbolColor = clBtnText;
    bool m_titleFocusRect = false;
    bool m_titleEllipsis = true;
    TOstraDevFrameCut m_clientFrame = bvNone;
    TOstraDevChevronStyle m_chevronStyle = cstSimple;
    QString m_caption;
    TColor m_color = clBtnFace;
    TColor m_fontColor = clWindowText;
    bool m_tabStop = false;
    bool m_inSetBounds = false;
    TFoldedChildren m_folded;
    TAccelerator m_accelerator;
};

// Adds a constructor and nothing else; its behaviour is that of the base class.
class TOstraDevChevronPanel : public TOstraDevCustomChevronPanel
{
public:
    explicit TOstraDevChevronPanel(QWidget* parent = nullptr);
};
