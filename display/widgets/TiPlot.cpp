#include "TiPlot.h"

TiPlot::TiPlot(QWidget *parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
}

void TiPlot::Feed(int, quint16, float, bool)
{
}
