#pragma once

#include "components/imagelist.h"
#include "components/panels/ostradevcollapsiblepanel.h"
#include "components/painting.h"

#include <QPointer>

#include <functional>

enum OstraDevDDPTitleStyle
{
    tsFramed,
    tsShaded,
    tsRounded,
    tsBtnHover,
    tsBtnRounded,
    tsEllipsis,
    tsHotTrack,
    tsFocusRect,
    tsExpandBold
};
using OstraDevDDPTitleStyles = TSet<OstraDevDDPTitleStyle>;
enum OstraDevDDPTitleGradient
{
    tgNone,
    tgLeftToRight,
    tgRightToLeft,
    tgFromCenterHorz,
    tgInToCenterHorz,
    tgTopDown,
    tgBottomUp,
    tgFromCenterVert,
    tgIntoCenterVert
};
enum OstraDevDDPUserSymbol
{
    usNone,
    usClose,
    usHelp
};
enum OstraDevDDPExpandSymbol
{
    esNone,
    esArrows,
    esMinMax
};

// Fills a title by one of the nine gradient kinds: `c` is the title colour, `b` the panel
// colour; the centre kinds split at half the width (height), rounded down.
void PaintTitleGradient(QPainter& painter, const QRect& rect, OstraDevDDPTitleGradient gradient, TColor c,
                        TColor b);

// Draws image ImageIndex into Bitmap, which holds the title background under the image box.
using TGetImageProc = std::function<void(QObject* Sender, QImage& Bitmap, int ImageIndex)>;

// A container with a painted title bar that folds its content away.
class TOstraDevCustomDropDownPanel : public TOstraDevCustomCollapsiblePanel
{
public:
    explicit TOstraDevCustomDropDownPanel(QWidget* parent = nullptr);

    void BeginUpdate();
    void EndUpdate();
    bool CanUpdate() const { return m_updateCount == 0; }
    void Invalidate() override;

    virtual QRect GetTitleRect() const;
    virtual void UserSymbolClick();

    // Fold and unfold without events; owners such as the outlook bar call them directly.
    using TOstraDevCustomCollapsiblePanel::InternalCollapse;
    using TOstraDevCustomCollapsiblePanel::InternalExpand;
    void UpdateTitleSize() override { UpdateTitleSize(true); }
    // Without applyBounds only the title metrics and margins change, not the geometry.
    void UpdateTitleSize(bool applyBounds);

    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment value);
    TColor TitleColor() const { return m_titleColor; }
    void SetTitleColor(TColor value);
    OstraDevDDPTitleStyles TitleStyle() const { return m_titleStyle; }
    void SetTitleStyle(OstraDevDDPTitleStyles value);
    OstraDevDDPTitleGradient TitleGradient() const { return m_titleGradient; }
    void SetTitleGradient(OstraDevDDPTitleGradient value);
    OstraDevDDPUserSymbol UserSymbol() const { return m_userSymbol; }
    void SetUserSymbol(OstraDevDDPUserSymbol value);
    OstraDevDDPExpandSymbol ExpandSymbol() const { return m_expandSymbol; }
    void SetExpandSymbol(OstraDevDDPExpandSymbol value);
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int value);
    const TGetImageProc& GetImage() const { return m_getImage; }
    void SetGetImage(TGetImageProc value);
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& value);

    // Boxes of the title, from GetTitleRect (empty when not shown).
    QRect UserSymbolRect() const;
    QRect ExpandSymbolRect() const;
    QRect ImageRect() const;
    QRect CaptionRect() const;

    TNotifyEvent OnUserSymbolClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    // The platform click: OnClick, then the panel takes the focus if it can.
    virtual void Click();
    void RepaintTitle() override;
    void FoldChanged() override;
    void ResetTitleMouse() override;
    void UpdateHover(QPoint pos);

    bool m_buttonDown = false;
    bool m_buttonHover = false;

private:
    struct TitleBoxes
    {
        QRect user, expand, image, caption;
    };
    TitleBoxes LayoutTitle() const;
    void ApplyContentMargins();

    int m_updateCount = 0;
    TAlignment m_alignment = taLeftJustify;
    TColor m_titleColor = clActiveCaption;
    OstraDevDDPTitleStyles m_titleStyle;
    OstraDevDDPUserSymbol m_userSymbol = usNone;
    OstraDevDDPExpandSymbol m_expandSymbol = esNone;
    OstraDevDDPTitleGradient m_titleGradient = tgNone;
    int m_imageIndex = -1;
    TGetImageProc m_getImage;
    QString m_caption;
    TAccelerator m_accelerator;
};

// The stand-alone drop-down panel: an image list, a lock against folding and dragging by
// the title.
class TOstraDevDropDownPanel : public TOstraDevCustomDropDownPanel
{
public:
    explicit TOstraDevDropDownPanel(QWidget* parent = nullptr);

    bool Movable() const { return m_movable; }
    void SetMovable(bool value) { m_movable = value; }
    bool ExpandLock() const { return m_expandLock; }
    void SetExpandLock(bool value) { m_expandLock = value; }
    TImageList* Images() const { return m_images; }
    void SetImages(TImageList* value);

    void Expand() override;
    void Collapse() override;
    void TitleClick() override;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool m_expandLock = false;
    bool m_titleMove = false;
    QPoint m_titleMovePos;
    QPointer<TImageList> m_images;
    TImageListLink m_imageLink;
    bool m_movable = false;
};
