#include "TiPlot.h"

TiPlot::TiPlot(QWidget *parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    m_model.SetRepaintHandlers([this] { update(); }, [](int) {});
}

TiPlot::~TiPlot() = default;
