/*
 * Declares a paged container, its pages and the option sets for its header and footer bars. The
 * control holds plain pointers to its pages, and each page points back to its control; the two
 * classes are friends, so joining, leaving and layout can write each other's private state
 * directly. Option objects are handed out by pointer, and their change callback makes the control
 * lay itself out again. Callers react through std::function members for page changes, header
 * buttons and clicks.
 */
#pragma once

#include "components/controlhelpers.h"
#include "components/imagelist.h"
#include "components/painting.h"
#include "platform/controlbase.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class TOstraDevPCPanel;

// Each kind names the direction in which the bar colour runs towards the control colour; grdNone
// fills with the bar colour alone.
enum TOstraDevGradient
{
    grdNone,
    grdTopDown,
    grdRightToLeft,
    grdBottomUp,
    grdLeftToRight
};
// The values index m_hBtnRects, so they must start at 0 without gaps. A new button needs a larger
// array there, a place in both order tables and the paint list of the source file, and a glyph.
enum TOstraDevPCHButton
{
    hbsHelp,
    hbsClose,
    hbsMinimize,
    hbsMaximize,
    hbsRestore
};
using TOstraDevPCHButtons = TSet<TOstraDevPCHButton>;
// Relative choices for Select; selPrior and selNext wrap around the ends of the page list.
enum TOstraDevPCSelection
{
    selNone,
    selFirst,
    selPrior,
    selNext,
    selLast
};

using TPanelChangingEvent = std::function<void(QObject* Sender, int DesiredIndex, bool& AllowChange)>;
using THeaderButtonClickEvent = std::function<void(QObject* Sender, TOstraDevPCHButton Button)>;

// Fills a bar by one of the gradient kinds of the panel control: `c` is the bar colour,
// `b` the control colour.
void PaintBarGradient(QPainter& painter, const QRect& rect, TOstraDevGradient gradient, TColor c, TColor b);

// Plain values behind the header options, kept apart from the accessors so that they can be
// compared as a whole.
struct TOstraDevHeaderOptionValues
{
    TOstraDevGradient Gradient = grdBottomUp;
    TOstraDevPCHButtons Buttons;
    TAlignment Alignment = taLeftJustify;
    bool Framed = true;
    // Together with Framed, decides the colour of the frame around the whole bar. Framed also
    // affects the outline of hovered and pressed buttons.
    bool Shaded = true;
    bool Rounded = false;
    // Blends the bar colour with clHighlight while the mouse is over the bar.
    bool HotTrack = false;
    bool BtnHover = false;
    bool BtnRounded = false;
    bool Ellipsis = true;
    bool FocusRect = false;
    // Gives the caption area a pressed look too; a click there reaches the active page either way.
    bool ShowTextClick = false;
    bool Visible = true;
    // Compares all fields, so a field added later is included without further work.
    bool operator==(const TOstraDevHeaderOptionValues&) const = default;
};

// Setters pass through Set of the base class instead of writing the field, so that the owner can
// be told of the change. Writing m_v directly would leave the control with an outdated layout.
class TOstraDevHeaderOptions : public TOptionSet<TOstraDevHeaderOptionValues>
{
public:
    TOstraDevGradient Gradient() const { return m_v.Gradient; }
    void SetGradient(TOstraDevGradient v) { Set(m_v.Gradient, v); }
    TOstraDevPCHButtons Buttons() const { return m_v.Buttons; }
    void SetButtons(TOstraDevPCHButtons v) { Set(m_v.Buttons, v); }
    TAlignment Alignment() const { return m_v.Alignment; }
    void SetAlignment(TAlignment v) { Set(m_v.Alignment, v); }
    bool Framed() const { return m_v.Framed; }
    void SetFramed(bool v) { Set(m_v.Framed, v); }
    bool Shaded() const { return m_v.Shaded; }
    void SetShaded(bool v) { Set(m_v.Shaded, v); }
    bool Rounded() const { return m_v.Rounded; }
    void SetRounded(bool v) { Set(m_v.Rounded, v); }
    bool HotTrack() const { return m_v.HotTrack; }
    void SetHotTrack(bool v) { Set(m_v.HotTrack, v); }
    bool BtnHover() const { return m_v.BtnHover; }
    void SetBtnHover(bool v) { Set(m_v.BtnHover, v); }
    bool BtnRounded() const { return m_v.BtnRounded; }
    void SetBtnRounded(bool v) { Set(m_v.BtnRounded, v); }
    bool Ellipsis() const { return m_v.Ellipsis; }
    void SetEllipsis(bool v) { Set(m_v.Ellipsis, v); }
    bool FocusRect() const { return m_v.FocusRect; }
    void SetFocusRect(bool v) { Set(m_v.FocusRect, v); }
    bool ShowTextClick() const { return m_v.ShowTextClick; }
    void SetShowTextClick(bool v) { Set(m_v.ShowTextClick, v); }
    bool Visible() const { return m_v.Visible; }
    void SetVisible(bool v) { Set(m_v.Visible, v); }
};

// Plain values behind the footer options; unlike the header, the footer has its own colour, since
// the header takes that of the active page.
struct TOstraDevFooterOptionValues
{
    TOstraDevGradient Gradient = grdBottomUp;
    TAlignment Alignment = taCenter;
    bool Framed = true;
    bool Shaded = true;
    bool Rounded = false;
    bool BtnRounded = false;
    bool HotTrack = false;
    bool BtnHover = false;
    // Lets page hints replace the control's tooltip while the mouse is over their icons.
    bool ShowHints = false;
    // Keeps the arrows even when all icons fit. When off, they appear only if there are too many
    // icons for the width.
    bool AlwaysArrows = true;
    // Also colours the header while no page is active.
    TColor Color = clActiveCaption;
    bool Visible = true;
    bool operator==(const TOstraDevFooterOptionValues&) const = default;
};

// Works like the header options: setters go through Set, and the control answers a reported change
// with a full update.
class TOstraDevFooterOptions : public TOptionSet<TOstraDevFooterOptionValues>
{
public:
    TOstraDevGradient Gradient() const { return m_v.Gradient; }
    void SetGradient(TOstraDevGradient v) { Set(m_v.Gradient, v); }
    TAlignment Alignment() const { return m_v.Alignment; }
    void SetAlignment(TAlignment v) { Set(m_v.Alignment, v); }
    bool Framed() const { return m_v.Framed; }
    void SetFramed(bool v) { Set(m_v.Framed, v); }
    bool Shaded() const { return m_v.Shaded; }
    void SetShaded(bool v) { Set(m_v.Shaded, v); }
    bool Rounded() const { return m_v.Rounded; }
    void SetRounded(bool v) { Set(m_v.Rounded, v); }
    bool BtnRounded() const { return m_v.BtnRounded; }
    void SetBtnRounded(bool v) { Set(m_v.BtnRounded, v); }
    bool HotTrack() const { return m_v.HotTrack; }
    void SetHotTrack(bool v) { Set(m_v.HotTrack, v); }
    bool BtnHover() const { return m_v.BtnHover; }
    void SetBtnHover(bool v) { Set(m_v.BtnHover, v); }
    bool ShowHints() const { return m_v.ShowHints; }
    void SetShowHints(bool v) { Set(m_v.ShowHints, v); }
    bool AlwaysArrows() const { return m_v.AlwaysArrows; }
    void SetAlwaysArrows(bool v) { Set(m_v.AlwaysArrows, v); }
    TColor Color() const { return m_v.Color; }
    void SetColor(TColor v) { Set(m_v.Color, v); }
    bool Visible() const { return m_v.Visible; }
    void SetVisible(bool v) { Set(m_v.Visible, v); }
};

// A container of pages with a painted header (caption, window-style buttons) above and a
// footer with one icon per page below; exactly one page, or none, is shown.
class TOstraDevPanelControl : public QWidget, public TLoadable
{
public:
    explicit TOstraDevPanelControl(QWidget* parent = nullptr);
    ~TOstraDevPanelControl() override;

    // The pointer refers to a member of the control and is valid only as long as the control
    // lives.
    TOstraDevHeaderOptions* HeaderOptions() { return &m_headerOptions; }
    void SetHeaderOptions(const TOstraDevHeaderOptions& value) { m_headerOptions.Assign(value); }
    TOstraDevFooterOptions* FooterOptions() { return &m_footerOptions; }
    void SetFooterOptions(const TOstraDevFooterOptions& value) { m_footerOptions.Assign(value); }

    int ActiveIndex() const { return m_activeIndex; }
    // Wraps an index past the end and treats a negative one as no page. OnPanelChanging may refuse
    // the change, so read ActiveIndex afterwards to learn the outcome.
    void SetActiveIndex(int value);
    TImageList* Images() const { return m_images; }
    void SetImages(TImageList* value);
    bool TabStop() const { return m_panelsTabStop; }
    // On lets pages take the focus by Tab as well as by click; off leaves only the click.
    void SetTabStop(bool value);
    QString Hint() const { return toolTip(); }
    void SetHint(const QString& value);
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& value);
    TColor Color() const { return m_color; }
    void SetColor(TColor value);
    TColor FontColor() const { return m_fontColor; }
    void SetFontColor(TColor value);

    TOstraDevPCPanel* NewPanel();
    TOstraDevPCPanel* GetPanel(int Index) const;
    TOstraDevPCPanel* Panels(int Index) const { return GetPanel(Index); }
    int Count() const { return int(m_panels.size()); }
    void Select(TOstraDevPCSelection Selection);
    // Sizes below the computed minimum are raised to it.
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);

    // The platform click of the control (footer icons, arrows, header buttons, caption).
    void Click();

    // Computed layout.
    int HeadHeight() const { return m_headHeight; }
    int FootHeight() const { return m_footHeight; }
    int MinWidth() const { return m_minWidth; }
    int MinHeight() const { return m_minHeight; }
    QRect HeadRect() const { return m_headRect; }
    QRect FootRect() const { return m_footRect; }
    QRect HeaderTextRect() const { return m_hTxtRect; }
    // Empty if the button is not enabled in the options or found no room.
    QRect HeaderButtonRect(TOstraDevPCHButton button) const;
    QRect LeftArrowRect() const { return m_lBtnRect; }
    QRect RightArrowRect() const { return m_rBtnRect; }
    // The area the pages fill.
    QRect PageRect() const;

    // Asked before the shown page is left; setting AllowChange to false keeps it. DesiredIndex is
    // already wrapped, and -1 means no page.
    TPanelChangingEvent OnPanelChanging;
    // Raised after the change is complete, but not before Loaded has run.
    TNotifyEvent OnPanelChange;
    THeaderButtonClickEvent OnHeaderButtonClick;
    // Raised only while no page is active, for clicks outside the footer; otherwise header clicks
    // go to the page's own OnClick.
    TNotifyEvent OnClick;

protected:
    void Loaded() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    friend class TOstraDevPCPanel;

    // Must run after any change that affects the selection, sizes or colours. It does nothing
    // while loading or when called from within itself.
    void UpdatePanels(int Index);
    void UpdateLayout();
    void AlignPages();
    void JoinPanel(TOstraDevPCPanel* page);
    void LeavePanel(TOstraDevPCPanel* page);
    void MovePanel(TOstraDevPCPanel* page, int index);
    // Called by a page after its visibility relative to the parent has changed.
    void PanelVisibleChanged(TOstraDevPCPanel* page);
    void RepaintHeader();
    void RepaintFooter();
    void PaintHeader(QPainter& p);
    void PaintFooter(QPainter& p);
    TColor TextColor() const;
    // The header button under `pos`, tested close, help, minimise, maximise, restore.
    int HeaderButtonAt(QPoint pos) const;

    // Set at the end of Loaded; holds back OnPanelChange until then.
    bool m_canDoChangeEvent = false;
    // Indexed by TOstraDevPCHButton, one entry per value.
    QRect m_hBtnRects[5];
    QRect m_hTxtRect;
    // Page whose icon is under the mouse, or -1. It is tracked only with ShowHints on, and a
    // change of it repaints the footer.
    int m_hoverIndex = -1;
    QString m_originalHint;
    // Blocks nested updates while pages are being switched and handlers run.
    bool m_updatingPanels = false;
    // Set while a page joins or leaves, so that hiding it is not read as a request for another
    // page.
    bool m_pageListChanging = false;
    // Set while PanelVisibleChanged corrects a page's visibility.
    bool m_forcingVisible = false;
    // Its order defines the page indexes and the icon row. No page appears twice, and one that is
    // destroyed takes itself off.
    QList<TOstraDevPCPanel*> m_panels;
    QPointer<TImageList> m_images;
    TImageListLink m_imageLink;
    // Index into m_panels, or -1 for none. During loading it may hold any value, until
    // UpdatePanels wraps it.
    int m_activeIndex = -1;
    int m_minHeight = 0;
    int m_minWidth = 0;
    bool m_panelsTabStop = true;
    int m_headHeight = 0;
    QRect m_headRect;
    bool m_headHover = false;
    int m_footHeight = 0;
    QRect m_footRect;
    bool m_footHover = false;
    // Last known mouse position, also used as the release point by Click. It starts outside the
    // control so that nothing is hit.
    QPoint m_mouseHover{-1, -1};
    bool m_footDown = false;
    // True from a press in the header until the release, or until the mouse enters or leaves the
    // control.
    bool m_headDown = false;
    QPoint m_mouseDown{-1, -1};
    QRect m_lBtnRect;
    QRect m_rBtnRect;
    TOstraDevHeaderOptions m_headerOptions;
    TOstraDevFooterOptions m_footerOptions;
    QString m_caption;
    TColor m_color = clBtnFace;
    TColor m_fontColor = clWindowText;
};

// One page of a panel control.
class TOstraDevPCPanel : public QWidget, public TLoadable
{
public:
    explicit TOstraDevPCPanel(QWidget* parent = nullptr);
    ~TOstraDevPCPanel() override;

    TOstraDevPanelControl* PanelControl() const { return m_panelControl; }
    void SetPanelControl(TOstraDevPanelControl* value);
    int PanelIndex() const;
    void SetPanelIndex(int value);
    int ImageIndex() const { return m_imageIndex; }
    // An index outside the image list is allowed; the footer then draws the page's number.
    void SetImageIndex(int value);
    TColor HeaderColor() const { return m_headerColor; }
    void SetHeaderColor(TColor value);
    QString Hint2() const { return m_hint2; }
    // Only stored: the control reads it at the next mouse move over the page's icon.
    void SetHint2(const QString& value) { m_hint2 = value; }
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& value);
    // In the coordinates of the control, not of the page; empty while the icon is outside the
    // visible row.
    QRect IconRect() const { return m_iconRect; }

    // A click on the page: OnClick, then the page takes the focus if it can.
    void Click();
    TNotifyEvent OnClick;

protected:
    void Loaded() override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend class TOstraDevPanelControl;

    // Not owned. Set when the page joins, and cleared when it leaves or when the control is
    // destroyed first.
    TOstraDevPanelControl* m_panelControl = nullptr;
    TColor m_headerColor = clActiveCaption;
    int m_imageIndex = -1;
    // Written by the control's layout code, not by the page.
    QRect m_iconRect;
    QString m_hint2;
    QString m_caption;
    TAccelerator m_accelerator;
};
