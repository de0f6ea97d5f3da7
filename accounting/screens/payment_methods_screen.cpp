/*
 * Shows a row for each payment method with the account it is tied to, and lets the user rename,
 * link or unlink a method and post a transfer between two accounts. Where an action needs input, a
 * replaceable dialog callback asks for it, and a cancelled dialog ends the action there. The
 * request then goes through run(), which performs it on a state object of its own and brings back
 * plain data: a list, a toast, or neither. That data is put into state_, and refresh() rebuilds
 * the widgets from it. Code handed to the worker must therefore touch neither state_ nor a widget.
 */
#include "accounting/screens/payment_methods_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <utility>

#include "core/errors/errors.h"
#include "core/text/translation.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/pickers.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

const QColor kPaymentMethodsAccent(0x1E, 0x6F, 0xB8);
const QColor kGrey(0x8A, 0x8A, 0x8A);

// The small line icons of the screen, drawn here: the program ships no icon set and the machine may have
// no colour-emoji font.
enum class Glyph { cash, card, bank, receipt, clock, link, unlink, swap, refresh };

// Matches the stored method key exactly, so case matters; a key outside the four named here gets
// the clock instead of failing.
Glyph methodGlyph(const std::string& method) {
    if (method == "cash") return Glyph::cash;
    if (method == "card") return Glyph::card;
    if (method == "transfer") return Glyph::bank;
    if (method == "check") return Glyph::receipt;
    return Glyph::clock;
}

// Every shape is laid out on a 22 by 22 grid and the painter is scaled to the requested size, so
// the coordinates below stay the same for any size. At size 18 the factor is 18/22, about 0.82,
// and the 1.6 pen comes out about 1.3 pixels wide because the pen is scaled too.
QPixmap glyphPixmap(Glyph glyph, const QColor& color, int size = 22) {
    QPixmap pixmap(size, size);
    // A new QPixmap holds undefined pixels, so it must be made transparent before anything is
    // drawn over it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.scale(size / 22.0, size / 22.0);
    switch (glyph) {
        case Glyph::cash:
            p.drawRoundedRect(QRectF(2, 6, 18, 10), 1.5, 1.5);
            p.drawEllipse(QPointF(11, 11), 2.6, 2.6);
            break;
        case Glyph::card:
            p.drawRoundedRect(QRectF(2, 5, 18, 12), 2, 2);
            p.drawLine(QPointF(2, 9), QPointF(20, 9));
            p.drawLine(QPointF(5, 14), QPointF(9, 14));
            break;
        case Glyph::bank:
            p.drawPolygon(QPolygonF({QPointF(2, 8), QPointF(11, 3), QPointF(20, 8)}));
            for (double x : {5.0, 9.0, 13.0, 17.0}) p.drawLine(QPointF(x, 10), QPointF(x, 16));
            p.drawLine(QPointF(2, 18.5), QPointF(20, 18.5));
            break;
        case Glyph::receipt:
            // The outline ends on its starting point (5, 20), because a polyline does not close
            // itself; the points between 18 and 20 make the torn lower edge.
            p.drawPolyline(QPolygonF({QPointF(5, 20), QPointF(5, 2), QPointF(17, 2), QPointF(17, 20), QPointF(14, 18),
                                      QPointF(11, 20), QPointF(8, 18), QPointF(5, 20)}));
            for (double y : {7.0, 11.0, 15.0}) p.drawLine(QPointF(8, y), QPointF(14, y));
            break;
        case Glyph::clock:
            p.drawEllipse(QPointF(11, 11), 8.5, 8.5);
            p.drawLine(QPointF(11, 11), QPointF(11, 6));
            p.drawLine(QPointF(11, 11), QPointF(15, 13));
            break;
        case Glyph::link:
        // Both glyphs share the two chain rings. The linked one joins them with a short bar, the
        // unlinked one is crossed by a thicker slash.
        case Glyph::unlink:
            p.drawRoundedRect(QRectF(2, 7.5, 9, 7), 3.5, 3.5);
            p.drawRoundedRect(QRectF(11, 7.5, 9, 7), 3.5, 3.5);
            if (glyph == Glyph::unlink) {
                p.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(QPointF(4, 19), QPointF(18, 3));
            } else {
                p.drawLine(QPointF(7, 11), QPointF(15, 11));
            }
            break;
        case Glyph::swap:
            p.drawLine(QPointF(3, 7), QPointF(19, 7));
            p.drawPolyline(QPolygonF({QPointF(15, 3), QPointF(19, 7), QPointF(15, 11)}));
            p.drawLine(QPointF(3, 15), QPointF(19, 15));
            p.drawPolyline(QPolygonF({QPointF(7, 11), QPointF(3, 15), QPointF(7, 19)}));
            break;
        case Glyph::refresh:
            // QPainter counts arc angles in sixteenths of a degree, anticlockwise from three
            // o'clock. The arc starts at 60 degrees and spans 280, ending at 340, which leaves an
            // 80 degree gap at the right; the arrowhead sits at the 60 degree end.
            p.drawArc(QRectF(4, 4, 14, 14), 60 * 16, 280 * 16);
            p.drawPolyline(QPolygonF({QPointF(14, 2.5), QPointF(15.5, 5.5), QPointF(12.5, 7)}));
            break;
    }
    return pixmap;
}

QIcon glyphIcon(Glyph glyph, const QColor& color) { return QIcon(glyphPixmap(glyph, color, 18)); }

std::string shownMessage(const std::exception& e) { return userErrorText(e); }

// The returned function keeps the bare widget pointer as the parent for the picker, so it must not
// be called after that widget is gone. The screen stores it in its own pickAccount with itself as
// the context, which keeps the two lifetimes together.
AccountPicker defaultPicker(QWidget* context) {
    return [context](const std::string& title, std::function<std::vector<Account>(const std::string&)> load) {
        SearchPickerOptions<Account> o;
        o.load = std::move(load);
        o.title = title;
        o.labelOf = [](const Account& a) { return a.code + " - " + a.name; };
        o.accent = kPaymentMethodsAccent;
        return showSearchPicker<Account>(context, std::move(o));
    };
}

}  // namespace

// Each way out goes through finish() except closing the window or pressing Escape; those reject
// the dialog and leave answer_ empty, the same result as the cancel button.
PaymentMethodNameDialog::PaymentMethodNameDialog(const PaymentMethodLink& link, QWidget* parent) : QDialog(parent) {
    setWindowTitle(trq("تسمية طريقة الدفع"));
    setFixedWidth(340);
    auto* root = new QVBoxLayout(this);
    auto* title = new QLabel(trq("تسمية طريقة الدفع"));
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    root->addWidget(title);
    name_ = new AppTextField(AppTextFieldOptions{.onSubmitted = [this](const QString& text) { finish(text.toStdString()); },
                                                 .autofocus = true});
    name_->setText(qs(PaymentMethodsScreenState::displayName(link)));
    root->addWidget(new LabeledField(PaymentMethodsScreenState::shownBuiltInTitle(link), name_, 90));
    root->addWidget(kitLabel(LabelRole::smallMutedText, qs(PaymentMethodsScreenState::renameDialogNote(link))));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(trq("إلغاء"));
    connect(cancel, &QPushButton::clicked, this, [this] { finish(std::nullopt); });
    buttons->addWidget(cancel);
    // The button for the original name appears only when there is a custom name to drop. It
    // answers with an empty string, and so does saving a cleared field, so the caller cannot tell
    // the two apart.
    if (PaymentMethodsScreenState::hasCustomName(link)) {
        auto* original = new QPushButton(trq("الاسم الأصلي"));
        connect(original, &QPushButton::clicked, this, [this] { finish(std::string()); });
        buttons->addWidget(original);
    }
    auto* save = new QPushButton(trq("حفظ"));
    setButtonRole(save, ButtonRole::primary);
    connect(save, &QPushButton::clicked, this, [this] { finish(name_->text().toStdString()); });
    buttons->addWidget(save);
    root->addLayout(buttons);
}

void PaymentMethodNameDialog::finish(std::optional<std::string> answer) {
    answer_ = std::move(answer);
    // Tests whether an answer is present, not whether it has text: an empty string still accepts
    // the dialog, and only nullopt rejects it.
    if (answer_) accept();
    else reject();
}

// The dialog works on its own copy of the form. Picked accounts are written into form_ at once,
// while the typed texts stay in their fields until form() collects them.
AccountTransferDialog::AccountTransferDialog(TransferForm form, AccountPicker pick,
                                             std::function<std::vector<Account>(const std::string&)> load, QWidget* parent)
    : QDialog(parent), form_(std::move(form)) {
    setWindowTitle(trq(std::string(kTransferTitle)));
    setFixedWidth(460);
    auto* root = new QVBoxLayout(this);
    auto* title = new QLabel(trq(std::string(kTransferTitle)));
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    root->addWidget(title);

    // Builds one account button. The click handler outlives this constructor, so it copies the
    // picker, the loader and the title; slot points into form_, a member that lives as long as the
    // dialog receiving the signal.
    auto accountButton = [&](std::optional<Account>* slot, const std::string& pickerTitle) {
        auto* button = new QPushButton(qs(PaymentMethodsScreenState::accountButtonText(*slot)));
        connect(button, &QPushButton::clicked, this, [button, slot, pickerTitle, pick, load] {
            // A cancelled picker returns nothing, and the account chosen earlier and its caption
            // stay as they were.
            if (auto picked = pick(pickerTitle, load)) {
                *slot = std::move(picked);
                button->setText(qs(PaymentMethodsScreenState::accountButtonText(*slot)));
            }
        });
        return button;
    };
    fromButton_ = accountButton(&form_.from, "الحساب المُحوَّل منه");
    toButton_ = accountButton(&form_.to, "الحساب المُحوَّل إليه");
    root->addWidget(new LabeledField("من حساب", fromButton_, 90));
    root->addWidget(new LabeledField("إلى حساب", toButton_, 90));
    amount_ = new AppTextField(AppTextFieldOptions{.numeric = true});
    amount_->setText(qs(form_.amountText));
    date_ = new AppTextField();
    date_->setText(qs(form_.dateText));
    description_ = new AppTextField();
    description_->setText(trq(form_.description));
    root->addWidget(new LabeledField("المبلغ", amount_, 90));
    root->addWidget(new LabeledField("التاريخ", date_, 90));
    root->addWidget(new LabeledField("البيان", description_, 90));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(trq("إلغاء"));
    auto* post = new QPushButton(trq("ترحيل المناقلة"));
    setButtonRole(post, ButtonRole::primary);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(post, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(post);
    root->addLayout(buttons);
}

// Starts from form_, which already holds the two picked accounts, and overlays the three text
// fields. Amount and date stay text as typed; nothing is parsed at this point.
TransferForm AccountTransferDialog::form() const {
    TransferForm f = form_;
    f.amountText = amount_->text().toStdString();
    f.dateText = date_->text().toStdString();
    f.description = description_->text().toStdString();
    return f;
}

// The context is copied into context_ before it is moved into state_. That is right only because
// context_ is declared ahead of state_ in the class, since members are initialised in declaration
// order, so keep that order.
PaymentMethodsScreen::PaymentMethodsScreen(DataGateway* gateway, LedgerContext context, std::optional<std::int64_t> userId,
                                           bool loadInBackground, QWidget* parent)
    : QWidget(parent),
      gateway_(gateway),
      context_(context),
      userId_(userId),
      background_(loadInBackground),
      state_(gateway, std::move(context), userId) {
    host_ = new QVBoxLayout(this);
    pickAccount = defaultPicker(this);
    askName = [this](const PaymentMethodLink& link) -> std::optional<std::string> {
        PaymentMethodNameDialog dialog(link, this);
        dialog.exec();
        return dialog.answer();
    };
    // Reads pickAccount when the transfer is started rather than when this callback is set, so a
    // picker replaced later is used inside the transfer dialog too.
    askTransfer = [this]() -> std::optional<TransferForm> {
        // Each search builds a short-lived state from the copied gateway pointer and context,
        // without a user id, so looking up accounts never alters the list or toast held by the
        // screen.
        AccountTransferDialog dialog(PaymentMethodsScreenState::newTransferForm(), pickAccount,
                                     [gateway = gateway_, context = context_](const std::string& text) {
                                         return PaymentMethodsScreenState(gateway, context, std::nullopt)
                                             .searchTransferAccounts(text);
                                     },
                                     this);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.form();
    };
    // Draws the screen once before the first read, so there is something to show while reload() is
    // at work.
    refresh();
    reload();
}

// The action receives a fresh state, not state_, so whatever it needs must travel in its captures.
// Callers capture by value, because in background mode run() can return before the action has
// executed.
void PaymentMethodsScreen::run(std::function<void(PaymentMethodsScreenState&)> action) {
    struct Outcome {
        std::optional<std::vector<PaymentMethodLink>> links;
        std::optional<PaymentScreenToast> toast;
    };
    auto work = [gateway = gateway_, context = context_, userId = userId_, action = std::move(action)]() {
        PaymentMethodsScreenState worker(gateway, context, userId);
        action(worker);
        Outcome out;
        // A worker still marked as loading has read no list. Leaving links empty then tells show()
        // to keep the rows already on screen instead of replacing them with an empty list.
        if (!worker.loading()) out.links = worker.links();
        out.toast = worker.toast();
        return out;
    };
    // Order matters here: the new list enters state_ first, so the closing refresh() draws the new
    // rows. With no list, the old rows are redrawn.
    auto show = [this](Outcome out) {
        if (out.links) state_.showPaymentMethods(std::move(*out.links));
        if (out.toast) showToast(this, out.toast->text, out.toast->error);
        refresh();
    };
    // In the immediate mode the action is finished and drawn when run() returns, so a test can
    // inspect the screen on the next statement. Exceptions are turned into an error toast here,
    // since runWithFeedback() is not involved.
    if (!background_) {
        try {
            show(work());
        } catch (const std::exception& e) {
            showToast(this, shownMessage(e), true);
        }
        return;
    }
    runWithFeedback(this, std::move(work), {}, std::function<void(std::optional<Outcome>)>([show](std::optional<Outcome> out) {
                        // Without an outcome there is nothing to apply, so state_ and the rows
                        // stay as they are.
                        if (out) show(std::move(*out));
                    }));
}

void PaymentMethodsScreen::reload() {
    run([](PaymentMethodsScreenState& s) { s.loadPaymentMethods(); });
}

// Works in three steps: title, picker, write. A title that cannot be made ends in a toast before
// any picker opens, and a cancelled picker ends without a write.
void PaymentMethodsScreen::linkMethod(const PaymentMethodLink& link) {
    std::string title;
    try {
        title = state_.linkPickerTitle(link);
    } catch (const std::exception& e) {
        showToast(this, shownMessage(e), true);
        return;
    }
    // The loader carries its own copy of the link, so the accounts searched belong to this method
    // whatever happens to the list meanwhile.
    auto picked = pickAccount(title, [gateway = gateway_, context = context_, link](const std::string& text) {
        return PaymentMethodsScreenState(gateway, context, std::nullopt).searchLinkAccounts(link, text);
    });
    if (!picked) return;
    run([link, picked](PaymentMethodsScreenState& s) { s.linkPaymentAccount(link, picked); });
}

void PaymentMethodsScreen::unlinkMethod(const PaymentMethodLink& link) {
    run([link](PaymentMethodsScreenState& s) { s.unlinkPaymentAccount(link); });
}

// Only a missing answer stops here. An empty string goes on to renamePaymentMethod() as the
// request for the original name.
void PaymentMethodsScreen::renameMethod(const PaymentMethodLink& link) {
    auto answer = askName(link);
    if (!answer) return;
    run([link, answer](PaymentMethodsScreenState& s) { s.renamePaymentMethod(link, answer); });
}

void PaymentMethodsScreen::transfer() {
    auto form = askTransfer();
    if (!form) return;
    run([form = *form](PaymentMethodsScreenState& s) { s.transferBetweenAccounts(form); });
}

// Builds one row from a link and the edit permission in state_. The child object names repeat from
// row to row, so a lookup must start at the row, named after its method: "cash" gives
// "method-cash".
QWidget* PaymentMethodsScreen::methodRow(const PaymentMethodLink& link) {
    const bool linked = PaymentMethodsScreenState::isLinked(link);
    auto* row = new QWidget;
    row->setObjectName(qs("method-" + link.method));
    auto* line = new QHBoxLayout(row);
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("method-icon"));
    icon->setPixmap(glyphPixmap(methodGlyph(link.method), linked ? kPaymentMethodsAccent : kGrey));
    line->addWidget(icon);

    auto* texts = new QVBoxLayout;
    auto* name = new QLabel;
    name->setObjectName(QStringLiteral("method-name"));
    // The label shows rich text, so the name is escaped first; otherwise a name containing "<"
    // would be read as markup.
    QString nameHtml = QStringLiteral("<span style='font-weight:600'>%1</span>")
                           .arg(qs(PaymentMethodsScreenState::displayName(link)).toHtmlEscaped());
    const std::string suffix = PaymentMethodsScreenState::builtInSuffix(link);
    if (!suffix.empty())
        nameHtml += QStringLiteral("<span style='color:%1'>%2</span>").arg(cssColor(toneColorFor(this, Tone::muted)), qs(suffix).toHtmlEscaped());
    name->setText(nameHtml);
    texts->addWidget(name);
    auto* account = new QLabel(qs(PaymentMethodsScreenState::accountLine(link)));
    account->setObjectName(QStringLiteral("method-account"));
    setTextTone(account, linked ? Tone::success : Tone::muted);
    texts->addWidget(account);
    line->addLayout(texts, 1);

    const bool editable = state_.canEdit();
    auto* rename = new QPushButton(kitIcon("pencil"), trq("تسمية"));
    rename->setObjectName(QStringLiteral("rename"));
    rename->setEnabled(editable);
    // The handlers hold copies of the link. The list in state_ is replaced after a successful
    // read, so a reference into it could dangle.
    connect(rename, &QPushButton::clicked, this, [this, link] { renameMethod(link); });
    line->addWidget(rename);
    auto* linkButton = new QPushButton(glyphIcon(Glyph::link, kPaymentMethodsAccent), trq(PaymentMethodsScreenState::linkButtonText(link)));
    linkButton->setObjectName(QStringLiteral("link"));
    linkButton->setEnabled(editable);
    connect(linkButton, &QPushButton::clicked, this, [this, link] { linkMethod(link); });
    line->addWidget(linkButton);
    // The unlink button exists only on a linked row, whereas rename and link are present on every
    // row and merely disabled without edit permission.
    if (linked) {
        auto* unlink = new QToolButton;
        unlink->setObjectName(QStringLiteral("unlink"));
        unlink->setIcon(glyphIcon(Glyph::unlink, kRemoveMarkColor));
        unlink->setToolTip(trq("فكّ الربط"));
        unlink->setEnabled(editable);
        connect(unlink, &QToolButton::clicked, this, [this, link] { unlinkMethod(link); });
        line->addWidget(unlink);
    }
    return row;
}

// Discards all contents and builds them again from state_, so pointers to the old buttons or rows
// must not be kept across a call.
void PaymentMethodsScreen::refresh() {
    clearLayout(host_);
    if (state_.loading()) {
        auto* busy = new QProgressBar;
        // An equal minimum and maximum of 0 makes Qt show a busy indicator without a percentage.
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        host_->addWidget(busy);
        host_->addStretch();
        return;
    }
    auto* bar = new ActionBar;
    bar->addWidget(new ActionBarButton(glyphIcon(Glyph::swap, kPaymentMethodsAccent), std::string(kTransferTitle), [this] { transfer(); }, kPaymentMethodsAccent,
                                       state_.canTransfer()));
    bar->addWidget(new ActionBarButton(glyphIcon(Glyph::refresh, kNeutralAccent), "تحديث", [this] { reload(); }));
    bar->addStretch();
    auto* note = kitLabel(LabelRole::smallMutedText, qs(tesvar::tr(kPaymentLinksNote)));
    note->setWordWrap(false);  // the strip scrolls rather than wraps
    bar->addWidget(note);
    host_->addWidget(bar);

    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    bool first = true;
    for (const auto& link : state_.links()) {
        // Dividers go before every row but the first, so three methods get two lines and none
        // trails at the end.
        if (!first) {
            auto* divider = new QFrame;
            divider->setFrameShape(QFrame::HLine);
            divider->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(dividerColor(isDarkTheme(this)))));
            rows->addWidget(divider);
        }
        first = false;
        rows->addWidget(methodRow(link));
    }
    host_->addWidget(new SectionCard("ربط طرق الدفع بالحسابات", list, kPaymentMethodsAccent));
    host_->addStretch();
}

}  // namespace tesvar
