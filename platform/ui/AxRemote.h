#pragma once
#include <QWidget>

// Stands in for the camera viewer control, which has no Linux counterpart: a dark panel.
class TAxRemote : public QWidget {
    Q_OBJECT
public:
    explicit TAxRemote(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};
