#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

// Draws a stored signature (its text form) as an image. The signature pad installs the renderer;
// until then every signature renders as an empty image.
using TSignatureRenderer = std::function<QImage(const QString& signatureText, const QSize& size)>;

// Installs a renderer (empty: none) and returns the one installed before.
TSignatureRenderer SetSignatureRenderer(TSignatureRenderer renderer);
QImage RenderSignature(const QString& signatureText, const QSize& size = QSize(400, 100));
