#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

class PlotModel;
class QMimeData;
class QPaintDevice;

// Pictures of the plot's face (without the toolbar) for saving, copying and printing.
namespace PlotPicture {
// A bitmap of size pixels.
QImage Image(const PlotModel &model, QSize size);
// The same face as SVG, the vector picture that stands in for a metafile.
QByteArray Svg(const PlotModel &model, QSize size);
// The face of size logical pixels as a one-page PDF, fitted to the page.
QByteArray Pdf(const PlotModel &model, QSize size);
// Draws the face of size logical pixels onto device (a printer, a PDF at
// 96 dpi), scaled to fit its page and centred; the traces stay vectors.
void Paint(const PlotModel &model, QSize size, QPaintDevice &device);
// Saves by the file's suffix: png, jpg / jpeg, bmp or svg. Raises VarnelError
// "Cannot create file ..." when the file cannot be written, or for another suffix.
void Save(const PlotModel &model, const QString &fileName, QSize size);
// Clipboard contents: the SVG picture and the bitmap.
QMimeData *ClipboardData(const PlotModel &model, QSize size);
} // namespace PlotPicture
