#include "trade/bnpl/screens/bnpl_payment_dialog.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include "core/errors/errors.h"
#include "core/format/text_helpers.h"
#include "core/text/translation.h"
#include "trade/bnpl/bnpl_providers.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/theme.h"

namespace tesvar {

namespace {

class QtPollTimer : public BnplPollTimer {
public:
    QtPollTimer() { timer_.setSingleShot(false); }
    void start(std::chrono::milliseconds interval, std::function<void()> tick) override {
        QObject::disconnect(&timer_, nullptr, nullptr, nullptr);
        QObject::connect(&timer_, &QTimer::timeout, [tick = std::move(tick)] { tick(); });
        timer_.start(static_cast<int>(interval.count()));
    }
    void stop() override { timer_.stop(); }
    bool running() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};

}  // namespace

QImage bnplQrImage(const std::string& text) {
    constexpr int kSide = 220, kMargin = 10;
    QImage image(kSide, kSide, QImage::Format_RGB32);
    image.fill(Qt::white);
    if (text.empty()) return image;
    const ZXing::BitMatrix m =
        ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setEccLevel(1).setMargin(0).encode(text, 1, 1);
    const int modules = std::max(m.width(), m.height());
    if (modules <= 0) return image;
    const double cell = double(kSide - 2 * kMargin) / modules;
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (int y = 0; y < m.height(); ++y)
        for (int x = 0; x < m.width(); ++x)
            if (m.get(x, y))
                painter.drawRect(QRectF(kMargin + x * cell, kMargin + y * cell, cell, cell));
    return image;
}

BnplPaymentDialog::BnplPaymentDialog(std::shared_ptr<BnplPaymentService> service, std::shared_ptr<DataGateway> gateway,
                                     BnplDialogInputs inputs, bool demo, QWidget* parent)
    : QDialog(parent) {
    setModal(true);
    setMinimumWidth(460);
    QPointer<BnplPaymentDialog> guard(this);
    BnplWorkRunner runner = [guard](std::function<void()> work, std::function<void()> then) {
        runInBackground<NoValue>(
            guard.data(),
            [work = std::move(work)] {
                work();
                return NoValue{};
            },
            [then = std::move(then)](ActionOutcome<NoValue>) { then(); });
    };
    state_ = std::make_unique<BnplPaymentDialogState>(std::move(service), std::move(gateway), std::move(inputs), demo,
                                                      std::move(runner), std::make_unique<QtPollTimer>(), BnplClock{});
    state_->changed = [this] { redraw(); };
    state_->finished = [this](std::optional<BnplPayment> payment) {
        result_ = std::move(payment);
        if (result_) QDialog::accept();
        else QDialog::reject();
    };

    auto* outer = new QVBoxLayout(this);
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    // The provider's name inside the title is translated on its own, so the English title reads whole.
    const std::string shownTitle = tesvar::tr("الدفع بالتقسيط — " + tesvar::tr(state_->providerLabel()) + " — " +
                                              isolateLeftToRight(state_->amountText()));
    setWindowTitle(qs(shownTitle));
    auto* heading = new QLabel(qs(shownTitle), body);
    heading->setObjectName(QStringLiteral("bnpl-title"));
    heading->setWordWrap(true);
    setTextTone(heading, Tone::normal, true);
    column->addWidget(heading);
    if (state_->demo()) {
        auto* note = new HintNote(kBnplDemoNote, Tone::info);
        note->setObjectName(QStringLiteral("demo-note"));
        column->addWidget(note);
    }

    form_ = new QWidget(body);
    auto* form = new QVBoxLayout(form_);
    form->setContentsMargins(0, 0, 0, 0);
    form->addWidget(new QLabel(qs(tesvar::tr(state_->buyerLine())), form_));
    form->addWidget(new QLabel(trq(state_->phoneLabel()), form_));
    phone_ = new QLineEdit(qs(state_->phone), form_);
    phone_->setObjectName(QStringLiteral("phone"));
    phone_->setLayoutDirection(Qt::LeftToRight);
    connect(phone_, &QLineEdit::textEdited, this, [this](const QString& t) { state_->phone = t.toStdString(); });
    form->addWidget(phone_);
    form->addWidget(new QLabel(trq("البريد (اختياري)"), form_));
    email_ = new QLineEdit(qs(state_->email), form_);
    email_->setObjectName(QStringLiteral("email"));
    email_->setLayoutDirection(Qt::LeftToRight);
    connect(email_, &QLineEdit::textEdited, this, [this](const QString& t) { state_->email = t.toStdString(); });
    form->addWidget(email_);
    auto* segments = new QHBoxLayout;
    modes_ = new QButtonGroup(this);
    modes_->setExclusive(true);
    const std::pair<const char*, const char*> choices[] = {{"qr", "رمز على الشاشة"}, {"link", "رابط على الجوال"}};
    for (const auto& [mode, label] : choices) {
        auto* b = new QPushButton(kitIcon(std::string_view(mode) == "qr" ? "layout-grid" : "send"), trq(label), form_);
        b->setObjectName(QStringLiteral("mode-%1").arg(QString::fromLatin1(mode)));
        b->setCheckable(true);
        // The two segments share the row, however long their captions are in the interface's language.
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        b->setChecked(state_->mode() == mode);
        modes_->addButton(b);
        const std::string key = mode;
        connect(b, &QPushButton::clicked, this, [this, key] { state_->setMode(key); });
        segments->addWidget(b);
    }
    form->addLayout(segments);
    auto* formHint = new QLabel(trq("يُفحص المريض أولاً، ثم يدفع من جواله وتصل الموافقة هنا تلقائياً"), form_);
    formHint->setWordWrap(true);
    setTextTone(formHint, Tone::muted);
    form->addWidget(formHint);
    column->addWidget(form_);

    session_ = new QWidget(body);
    auto* session = new QVBoxLayout(session_);
    session->setContentsMargins(0, 0, 0, 0);
    qr_ = new QLabel(session_);
    qr_->setObjectName(QStringLiteral("qr"));
    qr_->setAlignment(Qt::AlignCenter);
    session->addWidget(qr_);
    linkLine_ = kitLabel(LabelRole::centredText, {}, std::nullopt, session_);
    linkLine_->setObjectName(QStringLiteral("link-line"));
    session->addWidget(linkLine_);
    hint_ = kitLabel(LabelRole::centredText, {}, std::nullopt, session_);
    setTextTone(hint_, Tone::muted);
    session->addWidget(hint_);
    waiting_ = new QWidget(session_);
    waiting_->setObjectName(QStringLiteral("waiting"));
    auto* waitRow = new QHBoxLayout(waiting_);
    waitRow->addStretch();
    auto* ring = new QProgressBar(waiting_);
    ring->setRange(0, 0);
    ring->setFixedSize(48, 8);
    ring->setTextVisible(false);
    waitRow->addWidget(ring);
    waitRow->addWidget(new QLabel(trq(kBnplWaitingText), waiting_));
    waitRow->addStretch();
    session->addWidget(waiting_);
    column->addWidget(session_);

    message_ = new QLabel(body);
    message_->setObjectName(QStringLiteral("message"));
    message_->setWordWrap(true);
    setTextTone(message_, Tone::danger);
    column->addWidget(message_);
    column->addStretch();
    outer->addWidget(body, 1);

    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(trq("إلغاء"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, [this] { state_->cancel(); });
    buttons->addWidget(cancel);
    buttons->addStretch();
    checkNow_ = new QPushButton(kitIcon("refresh"), trq("تحقق الآن"), this);
    checkNow_->setObjectName(QStringLiteral("check-now"));
    connect(checkNow_, &QPushButton::clicked, this, [this] { state_->poll(); });
    buttons->addWidget(checkNow_);
    start_ = new QPushButton(kitIcon("credit-card-pay"), trq("ابدأ الدفع"), this);
    start_->setObjectName(QStringLiteral("start"));
    start_->setDefault(true);
    connect(start_, &QPushButton::clicked, this, [this] { state_->start(); });
    buttons->addWidget(start_);
    outer->addLayout(buttons);
    resize(460, 560);
    redraw();
}

BnplPaymentDialog::~BnplPaymentDialog() {
    // Work still under way ends on its worker and shows nothing here.
    if (state_) state_->detach();
}

void BnplPaymentDialog::reject() { state_->cancel(); }

void BnplPaymentDialog::redraw() {
    const bool open = state_->sessionOpen();
    form_->setVisible(!open);
    session_->setVisible(open);
    phone_->setEnabled(!state_->busy());
    email_->setEnabled(!state_->busy());
    if (open) {
        const auto qr = state_->qrData();
        qr_->setVisible(qr.has_value());
        linkLine_->setVisible(!qr.has_value());
        if (qr && *qr != shownQr_) {
            qr_->setPixmap(QPixmap::fromImage(bnplQrImage(*qr)));
            shownQr_ = *qr;
        }
        if (!qr) linkLine_->setText(qs(tesvar::tr(state_->sessionLine())));
        hint_->setText(trq(state_->sessionHint()));
        waiting_->setVisible(state_->showsWaiting());
    }
    const auto& message = state_->message();
    message_->setVisible(message.has_value());
    if (message) message_->setText(qs(tesvar::tr(*message)));
    start_->setVisible(state_->offersStart());
    start_->setEnabled(!state_->busy());
    start_->setIcon(state_->busy() ? kitIcon("hourglass") : kitIcon("credit-card-pay"));
    checkNow_->setVisible(state_->offersCheckNow());
}

std::optional<BnplPayment> startBnplPayment(QWidget* parent, const BnplPaymentContext& context,
                                            const std::string& providerKey, BnplDialogInputs inputs) {
    auto client = bnplProviderClient(providerKey, context.settings, context.liveTransport);
    if (!client) return std::nullopt;
    if (!context.gateway) throw DbException("لا يوجد اتصال بقاعدة البيانات");
    const bool demo = isBnplDemo(context.settings);
    inputs.userId = context.userId;
    const auto details = context.settings.find("bnpl.buyer_details");
    inputs.sendBuyerDetails = details != context.settings.end() && details->second == "1";
    auto service = std::make_shared<BnplPaymentService>(context.gateway.get(), std::move(client), context.ledger);
    BnplPaymentDialog dialog(std::move(service), context.gateway, std::move(inputs), demo, parent);
    dialog.exec();
    return dialog.result();
}

}  // namespace tesvar
