#pragma once

#include <QLineEdit>

// The program dock's filter field: a line edit that also tells when it is
// clicked and when it gains or loses the focus (before handling either).
class FilterLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit FilterLineEdit(QWidget* parent = nullptr);

Q_SIGNALS:
    void clicked();
    void focusIn();
    void focusOut();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};
