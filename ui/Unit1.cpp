/*
 * Builds the main window: a frameless client area framed by the skin, the directions label, the
 * text area with its warm-up helper, the status bar, the buttons, the length label and the
 * settings group, and binds each control's event to one handler. Construction ends by running
 * FormCreate through Application->Guard, after every control exists. Start Conversion hands the
 * text area, the output folder and a time from the conversion clock to conversion::convert and
 * reports either the too-long message or the saved picture's stamp. The length label is refreshed
 * on each Change of the text area, and showEvent centres the window on its first show only.
 */
#include "ui/Unit1.h"

#include "lib/application/application.h"
#include "lib/application/dialogs.h"
#include "lib/base/identity.h"
#include "lib/conversion/conversion.h"
#include "lib/conversion/footer.h"
#include "lib/look/controls.h"
#include "lib/look/skinframe.h"
#include "lib/look/statusbar.h"
#include "lib/storage/files.h"
#include "lib/text/codepage.h"
#include "lib/fonts/fonts.h"
#include "lib/textarea/memo.h"
#include "lib/textarea/textarea.h"
#include "lib/textarea/warmup.h"
#include "shell/Communal.h"

#include <QDateTime>
#include <QScreen>

const QString TForm1::Caption = identity::caption();

namespace {

const QString Directions = QStringLiteral(
    "Directions for use: copying text into the text box below and click start, then generate the "
    "corresponding pictures and text file record, click on the open directory can see pictures, "
    "can be inserted into the weibo, harmonious community, etc.!");

} // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent), client_(new QWidget(this)),
      conversionClock_([] { return QDateTime::currentDateTime(); }) {
    setWindowTitle(Caption);
    setFont(tahoma(11));
    client_->resize(ClientWidth, ClientHeight);
    new SkinFrame(this, client_); // frameless window: the skin draws the frame around the client

    lbl2 = new TbsSkinStdLabel(Directions, client_);
    lbl2->setObjectName(QStringLiteral("lbl2"));
    lbl2->setGeometry(0, 0, ClientWidth, 52);

    Memo1 = new TMemo(client_);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(0, 52, textarea::OuterWidth, textarea::OuterHeight);
    Memo1->setFont(textarea::defaultFont());
    Memo1->setToolTip(QStringLiteral("双击空白处清空内容！"));
    new MemoWarmUp(Memo1); // a pasted text's first conversion as quick as a repeated one

    RzStatusBar1 = new TRzStatusBar(client_);
    RzStatusBar1->setObjectName(QStringLiteral("RzStatusBar1"));
    RzStatusBar1->setGeometry(0, 569, ClientWidth, 19);
    RzClockStatus1 = new TRzClockStatus(RzStatusBar1);
    RzClockStatus1->setObjectName(QStringLiteral("RzClockStatus1"));
    RzClockStatus1->setGeometry(215, 0, 150, 19);
    RzStatusPane1 = new TRzStatusPane(RzStatusBar1);
    RzStatusPane1->setObjectName(QStringLiteral("RzStatusPane1"));
    RzStatusPane1->setGeometry(365, 0, 193, 19);
    RzStatusPane1->setText(QStringLiteral("Email:") + footer::emailAddress());
    RzStatusPane2 = new TRzStatusPane(RzStatusBar1);
    RzStatusPane2->setObjectName(QStringLiteral("RzStatusPane2"));
    RzStatusPane2->setGeometry(0, 0, 169, 19);
    RzStatusPane2->setText(footer::shopAddress());

    BitBtn1 = new TbsSkinButton(QStringLiteral(" Start Conversion"), client_);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(38, 504, 99, 22);
    btn1 = new TbsSkinButton(QStringLiteral("Open directory"), client_);
    btn1->setObjectName(QStringLiteral("btn1"));
    btn1->setGeometry(173, 504, 92, 22);

    // With no length the caption is "The current length: 0", the same text a double-click clear
    // puts back.
    lbl1 = new TbsSkinLabel(LengthCaption(), client_);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    lbl1->setGeometry(0, 397, ClientWidth, 19);

    grp1 = new TbsSkinGroupBox(QStringLiteral("Set"), client_);
    grp1->setObjectName(QStringLiteral("grp1"));
    grp1->setGeometry(312, 480, 249, 73);
    BitBtn2 = new TbsSkinButton(QStringLiteral("Font"), grp1);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(32, 32, 75, 22);
    BitBtn3 = new TbsSkinButton(QStringLiteral(" Backcolor"), grp1);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    BitBtn3->setGeometry(135, 32, 75, 22);

    dlgFont1 = new TFontDialog(this);
    dlgFont1->setObjectName(QStringLiteral("dlgFont1"));
    dlgColor1 = new TColorDialog(this);
    dlgColor1->setObjectName(QStringLiteral("dlgColor1"));

    // Tab order runs text area, Font, Backcolor, Start Conversion, Open directory.
    setTabOrder(Memo1, BitBtn2);
    setTabOrder(BitBtn2, BitBtn3);
    setTabOrder(BitBtn3, BitBtn1);
    setTabOrder(BitBtn1, btn1);

    bindEvent(Memo1, &TMemo::Change, this, &TForm1::Memo1Change);
    bindEvent(Memo1, &TMemo::DblClick, this, &TForm1::Memo1DblClick);
    bindEvent(BitBtn1, &QAbstractButton::clicked, this, &TForm1::BitBtn1Click);
    bindEvent(btn1, &QAbstractButton::clicked, this, &TForm1::btn1Click);
    bindEvent(BitBtn2, &QAbstractButton::clicked, this, &TForm1::BitBtn2Click);
    bindEvent(BitBtn3, &QAbstractButton::clicked, this, &TForm1::BitBtn3Click);

    Application->Guard([this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
    // The folder cleaned here comes from ChooseOutputFolder, while conversions and Open directory
    // use OutputFolder.
    removeStrayTemporaries(Communal::ChooseOutputFolder());
}

void TForm1::SetConversionClock(std::function<QDateTime()> clock) {
    conversionClock_ = std::move(clock);
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // centred_ limits centring to the first show, so a window the user has moved keeps its place
    // when shown again.
    if (centred_)
        return;
    centred_ = true;
    if (QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        // frameGeometry includes the skin's frame, so the whole window is centred: an area of
        // 1920x1040 at 0,0 and a frame of 580x600 give a position of 670,220.
        const QSize size = frameGeometry().size();
        move(area.left() + area.width() / 2 - size.width() / 2,
             area.top() + area.height() / 2 - size.height() / 2);
    }
}

void TForm1::BitBtn1Click() {
    // An empty result is reported as text that is too long; nothing else is shown in that case.
    const auto stored = conversion::convert(*Memo1, Communal::OutputFolder(), conversionClock_());
    if (!stored) {
        ShowMessage(QStringLiteral("Word is too long!"));
        return;
    }
    // The message carries only the stamp and ".jpg", not the folder.
    ShowMessage(QStringLiteral("Picture has been saved to the path Pic name:") + stored->stamp +
                QStringLiteral(".jpg"));
}

QString TForm1::LengthCaption(std::optional<qsizetype> length) {
    // No space follows the colon when a length is given: a length of 12 gives "The current
    // length:12".
    return length ? QStringLiteral("The current length:") + QString::number(*length)
                  : QStringLiteral("The current length: 0");
}

void TForm1::Memo1Change() {
    // The shown length is codepage::byteLength of the whole text, recomputed from scratch on each
    // Change.
    lbl1->setText(LengthCaption(codepage::byteLength(Memo1->Text())));
}

void TForm1::Memo1DblClick() {
    Memo1->Clear();
    // The label is set to the no-length caption directly rather than recomputed from the emptied
    // text.
    lbl1->setText(LengthCaption());
}

void TForm1::BitBtn2Click() {
    if (dlgFont1->Execute(this)) {
        // The chosen font gets a Chinese fallback before it reaches the text area; its colour is
        // applied separately, since the dialog reports it apart from the font.
        Memo1->setFont(withChineseFallback(dlgFont1->Font()));
        Memo1->SetFontColor(dlgFont1->Color());
    }
}

void TForm1::BitBtn3Click() {
    // A cancelled dialog leaves the background colour as it was.
    if (dlgColor1->Execute(this))
        Memo1->SetColor(dlgColor1->Color());
}

void TForm1::btn1Click() {
    // Opens the same folder BitBtn1Click writes its pictures into.
    Communal::OpenFolderInExplorer(Communal::OutputFolder());
}
