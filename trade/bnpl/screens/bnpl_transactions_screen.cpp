/*
 * Shows the buy-now-pay-later payments as a column of widgets that is torn down and rebuilt after
 * each load. reloadBnplPayments() reads the payments for the two filters and the summary from the
 * gateway, then refresh() turns these members into widgets. Button and filter handlers only queue
 * their work on the event loop, because the rebuild deletes the very widgets that sent the signal.
 * Operations on a payment go through runForRow(), which builds a provider client and a service,
 * hands the call to runWithFeedback() and reloads when it ends. The members are therefore the only
 * state that outlives a rebuild.
 */
#include "trade/bnpl/screens/bnpl_transactions_screen.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "trade/bnpl/bnpl_providers.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// Empties the layout and one level of layouts nested in it, which is as deep as refresh() adds
// them directly to host_. Widgets go through deleteLater(), so one that is still handling an event
// is destroyed only once control is back in the event loop. Deeper content, such as the labels of
// a payment card, goes with its parent widget.
void clearBox(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        if (QLayout* l = item->layout()) {
            while (QLayoutItem* inner = l->takeAt(0)) {
                if (QWidget* w = inner->widget()) w->deleteLater();
                // takeAt() hands over ownership of the item but not of its widget, so the item is
                // deleted here on its own.
                delete inner;
            }
        }
        // For a nested layout the item is the layout object itself, so this must come after its
        // inner items have been taken out.
        delete item;
    }
}

// Expects the internal status codes that the clients' reports use, not the providers' own words.
// Codes without a line here, such as "closed", "rejected" or "expired", get the muted tone.
Tone statusTone(const std::string& status) {
    if (status == "captured") return Tone::info;
    if (status == "authorized") return Tone::success;
    if (status == "created") return Tone::warning;
    return Tone::muted;
}

}  // namespace

// A failed first load must not escape the constructor.
BnplTransactionsScreen::BnplTransactionsScreen(BnplScreenViews views, QWidget* parent)
    : QWidget(parent), views_(std::move(views)) {
    host_ = new QVBoxLayout(this);
    try {
        reloadBnplPayments();
    } catch (const std::exception& e) {
        // Reloading stops before its own refresh() when loading throws, so this call still gives
        // the user the filters, the reload button and the empty state.
        refresh();
        showToast(this, e.what(), true);
    }
}

// Throws when there is no gateway, and lets loading errors through to the caller. refresh() comes
// last, so after a failed load the widgets already on screen stay as they were.
void BnplTransactionsScreen::reloadBnplPayments() {
    if (!views_.gateway) throw DbException("لا يوجد اتصال بقاعدة البيانات");
    payments_ = loadBnplPayments(*views_.gateway, provider_, status_);
    // The summary is loaded without the filters, so the total chips do not change when a provider
    // or status is picked.
    summary_ = loadBnplSummary(*views_.gateway);
    refresh();
}

// Builds everything from the members and reads no payments itself, so it also works when nothing
// has been loaded. The filter boxes are new each time and get their selection back from provider_
// and status_.
void BnplTransactionsScreen::refresh() {
    clearBox(host_);
    auto* title = kitLabel(LabelRole::boldToneText, trq("الدفع بالتقسيط — تابي وتمارا"));
    host_->addWidget(title);
    // settings may be an empty std::function, and calling that would throw, hence the test before
    // the call.
    if (views_.settings && isBnplDemo(views_.settings())) {
        auto* demo = new QLabel(trq(kBnplDemoBanner));
        demo->setObjectName(QStringLiteral("demo-banner"));
        setChipTone(demo, Tone::warning);
        host_->addWidget(demo);
    }

    auto* bar = new QHBoxLayout;
    auto* providers = new QComboBox;
    providers->setObjectName(QStringLiteral("provider-filter"));
    providers->addItem(trq("كل المزودين"));
    for (const auto& [key, label] : bnplProviders()) providers->addItem(trq(label), qs(key));
    // Starts at 1 because entry 0 is the "all providers" entry, which carries no key. A stored key
    // that matches no entry leaves the box on entry 0.
    for (int i = 1; i < providers->count(); ++i)
        if (provider_ && providers->itemData(i).toString().toStdString() == *provider_) providers->setCurrentIndex(i);
    // activated is emitted for a choice by the user and not for setCurrentIndex(), so restoring
    // the selection above cannot start another reload.
    connect(providers, &QComboBox::activated, this, [this, providers](int index) {
        provider_ = index <= 0 ? std::nullopt : std::optional<std::string>(providers->itemData(index).toString().toStdString());
        // Queued, since the reload deletes this combo box while its signal would still be running.
        // With the screen as context object, the call is dropped if the screen is destroyed first.
        QMetaObject::invokeMethod(this, [this] { reloadBnplPayments(); }, Qt::QueuedConnection);
    });
    bar->addWidget(providers);
    auto* statuses = new QComboBox;
    statuses->setObjectName(QStringLiteral("status-filter"));
    statuses->addItem(trq("كل الحالات"));
    for (const auto& [code, label] : bnplStatusLabels()) statuses->addItem(trq(label), qs(code));
    for (int i = 1; i < statuses->count(); ++i)
        if (status_ && statuses->itemData(i).toString().toStdString() == *status_) statuses->setCurrentIndex(i);
    // Works like the provider filter: entry 0 clears status_, any other entry stores its code, and
    // both filters apply together in the next load.
    connect(statuses, &QComboBox::activated, this, [this, statuses](int index) {
        status_ = index <= 0 ? std::nullopt : std::optional<std::string>(statuses->itemData(index).toString().toStdString());
        QMetaObject::invokeMethod(this, [this] { reloadBnplPayments(); }, Qt::QueuedConnection);
    });
    bar->addWidget(statuses);
    auto* reload = new QToolButton;
    reload->setObjectName(QStringLiteral("reload"));
    reload->setIcon(kitIcon("refresh"));
    reload->setToolTip(trq("تحديث"));
    connect(reload, &QToolButton::clicked, this, [this] {
        QMetaObject::invokeMethod(this, [this] { reloadBnplPayments(); }, Qt::QueuedConnection);
    });
    bar->addWidget(reload);
    if (views_.maySetUp) {
        auto* setup = new QPushButton(kitIcon("settings"), trq("الإعداد"));
        setup->setObjectName(QStringLiteral("setup"));
        connect(setup, &QPushButton::clicked, this, [this] {
            // The dialog also opens from the queued call, outside the button's own click handler.
            // The reload afterwards runs however the dialog was closed, and it redraws the demo
            // banner from the current settings.
            QMetaObject::invokeMethod(this, [this] {
                openBnplSetupDialog(this, views_.setup);
                try {
                    reloadBnplPayments();
                } catch (const std::exception& e) {
                    showToast(this, e.what(), true);
                }
            }, Qt::QueuedConnection);
        });
        bar->addWidget(setup);
    }
    bar->addStretch();
    host_->addLayout(bar);

    auto* chips = new QHBoxLayout;
    // The waiting figure is a count held in a floating-point field, so it is rounded to a whole
    // number: 3.0 is shown as "3", not as an amount.
    const std::pair<std::string, Tone> totals[] = {
        {tesvar::tr("المحصّل: " + formatAmount(summary_.captured)), Tone::success},
        {tesvar::tr("موافَق غير محصّل: " + formatAmount(summary_.pending)), Tone::warning},
        {tesvar::tr("المسترد: " + formatAmount(summary_.refunded)), Tone::danger},
        {tesvar::tr("بانتظار المريض: " + std::to_string(std::llround(summary_.waiting))), Tone::muted},
    };
    for (const auto& [text, tone] : totals) {
        QLabel* total = kitLabel(LabelRole::line, qs(text));
        setChipTone(total, tone);
        chips->addWidget(total);
    }
    chips->addStretch();
    host_->addLayout(chips);

    // Filters, buttons and totals are already in place here, so a filter that matches nothing can
    // still be changed.
    if (payments_.empty()) {
        host_->addWidget(new EmptyStateView(kBnplNoPayments));
        return;
    }
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    for (const BnplPayment& p : payments_) {
        auto* card = new QFrame;
        // The object name carries the payment id, as in "payment-17", which tells the cards apart;
        // the buttons inside use the same names on each card.
        card->setObjectName(QStringLiteral("payment-%1").arg(p.id()));
        card->setFrameShape(QFrame::StyledPanel);
        auto* line = new QHBoxLayout(card);
        const std::string label = bnplProviderLabel(p.provider());
        // The start of the provider's label serves as a small badge in place of a logo.
        line->addWidget(new QLabel(qs(std::string(utf8::prefix(label, 2)))));
        auto* texts = new QVBoxLayout;
        auto* heading = kitLabel(LabelRole::boldToneText, qs(tesvar::tr(bnplRowTitle(p))));
        texts->addWidget(heading);
        auto* sub = new QLabel(qs(tesvar::tr(bnplRowSubtitle(p))));
        setTextTone(sub, Tone::muted);
        texts->addWidget(sub);
        line->addLayout(texts, 1);
        QLabel* status = kitLabel(LabelRole::line, qs(tesvar::tr(bnplStatusLabel(p.status()))));
        setChipTone(status, statusTone(p.status()));
        line->addWidget(status);
        // Which buttons a row gets is decided in one place from the payment and the user's right
        // to act; the blocks below only build what was offered.
        const auto offers = bnplRowOffers(p, views_.mayAct);
        if (offers.refresh) {
            auto* b = new QToolButton;
            b->setObjectName(QStringLiteral("refresh-status"));
            b->setIcon(kitIcon("refresh"));
            b->setToolTip(trq("تحديث الحالة"));
            // The payment is captured by value. A reference into payments_ would dangle once a
            // reload replaces the vector before the queued call runs.
            connect(b, &QToolButton::clicked, this, [this, p] {
                QMetaObject::invokeMethod(this, [this, p] {
                    // The operation holds just the id, because it runs later, apart from this
                    // handler. The empty success text belongs to a plain status query.
                    runForRow(p, [id = p.id()](BnplPaymentService& s) { s.refreshBnplStatus(id); }, {});
                }, Qt::QueuedConnection);
            });
            line->addWidget(b);
        }
        if (offers.capture) {
            auto* b = new QPushButton(trq("تحصيل"));
            b->setObjectName(QStringLiteral("capture"));
            connect(b, &QPushButton::clicked, this, [this, p] {
                QMetaObject::invokeMethod(this, [this, p] {
                    runForRow(p, [id = p.id()](BnplPaymentService& s) { s.captureBnplPayment(id); }, "حُصّلت الدفعة");
                }, Qt::QueuedConnection);
            });
            line->addWidget(b);
        }
        if (offers.close) {
            auto* b = new QPushButton(trq("إلغاء الموافقة"));
            b->setObjectName(QStringLiteral("close"));
            b->setFlat(true);
            connect(b, &QPushButton::clicked, this, [this, p] {
                QMetaObject::invokeMethod(this, [this, p] {
                    // Asked before anything is sent; a refusal leaves the payment and the screen
                    // untouched.
                    if (!confirmDialog(this, "إلغاء الموافقة وإعادة الدفعة الأولى للمريض؟")) return;
                    runForRow(p, [id = p.id()](BnplPaymentService& s) { s.closeBnplPayment(id); }, "أُلغيت الدفعة");
                }, Qt::QueuedConnection);
            });
            line->addWidget(b);
        }
        if (offers.refund) {
            auto* b = new QPushButton(trq("استرداد"));
            b->setObjectName(QStringLiteral("refund"));
            b->setFlat(true);
            connect(b, &QPushButton::clicked, this, [this, p] {
                QMetaObject::invokeMethod(this, [this, p] { refundRow(p); }, Qt::QueuedConnection);
            });
            line->addWidget(b);
        }
        rows->addWidget(card);
    }
    rows->addStretch();
    scroll->setWidget(list);
    host_->addWidget(scroll, 1);
}

void BnplTransactionsScreen::runForRow(const BnplPayment& payment,
                                       const std::function<void(BnplPaymentService&)>& operation,
                                       const std::string& successText) {
    if (!views_.gateway) {
        showToast(this, "لا يوجد اتصال بقاعدة البيانات", true);
        return;
    }
    // A payment whose provider key names no provider: nothing is done and nothing is shown.
    bool known = false;
    for (const auto& [key, label] : bnplProviders()) known |= key == payment.provider();
    if (!known) return;
    // Everything the work needs is copied here, on the UI thread, so the worker never touches the
    // screen's members. The shared pointer keeps the gateway alive while the service uses it
    // through a raw pointer.
    auto gateway = views_.gateway;
    const BnplTextMap settings = views_.settings ? views_.settings() : BnplTextMap{};
    runWithFeedback(
        this,
        [gateway, settings, provider = payment.provider(), context = views_.context, live = views_.liveTransport,
         operation] {
            auto client = bnplProviderClient(provider, settings, live);
            if (!client) return;
            BnplPaymentService service(gateway.get(), std::move(client), context);
            operation(service);
        },
        successText, [this](bool) {
            // Reloads whether the operation succeeded or not, as a call that failed late may
            // already have changed the stored payment. A loading error becomes a toast and does
            // not leave the callback.
            try {
                reloadBnplPayments();
            } catch (const std::exception& e) {
                showToast(this, e.what(), true);
            }
        });
}

// Asks for amount and reason in a modal dialog, then passes both to runForRow(). Nothing is sent
// when the dialog is cancelled.
void BnplTransactionsScreen::refundRow(const BnplPayment& payment) {
    QDialog dialog(this);
    dialog.setWindowTitle(qs(tesvar::tr("استرداد — " + payment.buyerName())));
    dialog.setMinimumWidth(380);
    auto* form = new QFormLayout(&dialog);
    auto* amount = new QLineEdit;
    amount->setObjectName(QStringLiteral("refund-amount"));
    char text[64];
    // Proposes what can still be returned: with 300.00 captured and 120.50 refunded, the field
    // starts at "179.50".
    std::snprintf(text, sizeof text, "%.2f", payment.captured() - payment.refunded());
    amount->setText(QString::fromLatin1(text));
    auto* reason = new QLineEdit;
    reason->setObjectName(QStringLiteral("refund-reason"));
    form->addRow(trq("المبلغ"), amount);
    form->addRow(trq("السبب"), reason);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(trq("إلغاء"), QDialogButtonBox::RejectRole);
    buttons->addButton(trq("استرداد"), QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    // exec() runs its own event loop, so the screen may have been hidden in the meantime; the
    // refund is then dropped even if it was accepted.
    if (dialog.exec() != QDialog::Accepted || !isVisible()) return;
    // Text that does not parse as an amount becomes 0.
    const double value = parseAmountText(amount->text().toStdString()).value_or(0);
    const std::string why(utf8::trim(reason->text().toStdString()));
    // A reason of nothing but blanks becomes no reason, which lets the clients leave the field out
    // or use their own text.
    const std::optional<std::string> reasonText = why.empty() ? std::nullopt : std::optional<std::string>(why);
    runForRow(payment, [id = payment.id(), value, reasonText, user = views_.userId](BnplPaymentService& s) {
        s.refundBnplPayment(id, value, reasonText, user);
    }, "تم الاسترداد — سجّل مرتجع الفاتورة في تسفار");
}

}  // namespace tesvar
