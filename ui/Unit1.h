#pragma once

// The main window. TForm1 holds every control and one handler per event; the handlers are where
// user events meet the work, which lives in the rooms below (lib/, each a library that links only
// downwards). A conversion flows: BitBtn1Click -> conversion::convert (lib/conversion: length
// rule, footer lines) -> saveNewPair (lib/storage: both files whole on disk under the first free
// stamp), which has picture::compress (lib/picture: a MemoSnapshot of the text area from
// lib/textarea, painted and compressed in bands) write the picture as it is made -> the
// confirmation. zorna-convert shares everything from
// lib/conversion down, and nothing of the window or its skinned look (lib/look). A handler's
// exception ends in Application->HandleException (lib/application).

#include "lib/conversion/conversion.h"
#include "lib/picture/picture.h"
#include "lib/textarea/textarea.h"

#include <QDateTime>
#include <QWidget>
#include <functional>
#include <optional>

class TMemo;
class TFontDialog;
class TColorDialog;
class TRzStatusBar;
class TRzClockStatus;
class TRzStatusPane;
class TbsSkinButton;
class TbsSkinLabel;
class TbsSkinStdLabel;
class TbsSkinGroupBox;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    static constexpr int ClientWidth = textarea::OuterWidth; // the text area spans the window
    static constexpr int ClientHeight = 588;
    static constexpr qsizetype MaxTextLength = conversion::MaxTextLength;
    static constexpr int ExtraHeight = picture::ExtraHeight;

    // The length label: "The current length:" and the length, or with no length, as at start-up
    // and after clearing, "The current length: 0".
    static QString LengthCaption(std::optional<qsizetype> length = std::nullopt);

    static const QString Caption;

    TMemo* Memo1;
    TFontDialog* dlgFont1;
    TColorDialog* dlgColor1;
    TRzStatusBar* RzStatusBar1;
    TRzClockStatus* RzClockStatus1;
    TRzStatusPane* RzStatusPane1;
    TRzStatusPane* RzStatusPane2;
    TbsSkinButton* BitBtn1;
    TbsSkinButton* btn1;
    TbsSkinLabel* lbl1;
    TbsSkinStdLabel* lbl2;
    TbsSkinGroupBox* grp1;
    TbsSkinButton* BitBtn2;
    TbsSkinButton* BitBtn3;

    // The client area that holds the controls.
    QWidget* Client() const { return client_; }

    // The local time a conversion names its files after; tests give their own.
    void SetConversionClock(std::function<QDateTime()> clock);
    void BitBtn1Click();
    void Memo1Change();
    void Memo1DblClick();
    void BitBtn2Click();
    void BitBtn3Click();
    void FormCreate();
    void btn1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* client_;
    bool centred_ = false;
    std::function<QDateTime()> conversionClock_;
};
