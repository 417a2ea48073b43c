/*
 * Lets C++ read and call objects of a web page as page::DispatchObjects: each request is JSON
 * handed to the bridge script, run in the page's application world, and the JSON answer is awaited
 * in a local event loop with a time limit. PageBridge is one per page, a direct child that of()
 * finds or makes; BridgeObject holds a reference to an object the page keeps and posts its release
 * when the last C++ holder lets go. A collection answered by the page comes with its length and
 * each element's type, name, id and title, which are served without a round trip only while the
 * bridge's generation equals the one recorded when they were read.
 */
#include "browser/page_bridge.h"

#include "browser/page_bridge_script.h"
#include "platform/timer.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

namespace zenvik {

using namespace Qt::StringLiterals;

namespace {

// How long any read or call may wait for the page; a page that is busy or
// gone must not hang the program.
constexpr int kRoundTripLimitMs = 1000;

using page::DispatchRef;
using page::Value;

// The members of an element that come along with its collection.
constexpr std::array<std::string_view, 4> scalarNames = {"type", "name", "id", "title"};
using Scalars = std::array<Value, scalarNames.size()>;

// A linear search over the four names; any other member is asked of the page.
std::optional<std::size_t> scalarIndex(std::string_view member) {
    for (std::size_t i = 0; i < scalarNames.size(); ++i) {
        if (scalarNames[i] == member) return i;
    }
    return std::nullopt;
}

// A text or a number of the page; anything else is empty.
Value scalarValue(const QJsonValue& value) {
    if (value.isString()) return Value(value.toString().toStdString());
    // JSON numbers are all doubles, so an integer of the page comes back as a double.
    if (value.isDouble()) return Value(value.toDouble());
    return {};
}

QString memberName(std::string_view member) {
    // The view's bytes are taken as UTF-8 by length, needing no terminating zero.
    return QString::fromUtf8(member.data(), static_cast<qsizetype>(member.size()));
}

class BridgeObject : public page::DispatchObject, public std::enable_shared_from_this<BridgeObject> {
public:
    // An object held in the page under the given reference.
    BridgeObject(QPointer<PageBridge> bridge, QJsonObject ref) : bridge_(std::move(bridge)), ref_(std::move(ref)) {}

    // An element of a collection formed by a method call, read ahead with it.
    BridgeObject(std::shared_ptr<BridgeObject> collection, std::size_t index)
        : bridge_(collection->bridge_), ref_(collection->ref_), collection_(std::move(collection)), index_(index) {
        // An element's reference is its collection's plus the index "i", so a member not read
        // ahead still reaches that element in the page.
        ref_.insert(u"i"_s, static_cast<double>(index));
    }

    ~BridgeObject() override {
        // An element of a collection is held in the page through its collection.
        if (!collection_ && bridge_) bridge_->post(QJsonObject{{u"op"_s, u"release"_s}, {u"ref"_s, ref_}});
    }

    static Value decode(const QPointer<PageBridge>& bridge, const QJsonObject& answer) {
        // An answer without "id" is a plain value under "v"; one with an id is an object the page
        // holds, referred to by its "t" and "id".
        if (!answer.contains(u"id"_s)) return scalarValue(answer.value(u"v"_s));
        auto object = std::make_shared<BridgeObject>(
            bridge, QJsonObject{{u"t"_s, answer.value(u"t"_s)}, {u"id"_s, answer.value(u"id"_s)}});
        // "length" marks a collection whose length, and maybe elements, came with the answer.
        if (answer.contains(u"length"_s)) object->readAhead(answer);
        return Value(DispatchRef(std::move(object)));
    }

    Value getProperty(std::string_view member) override {
        // While the collection's read-ahead is fresh, an element's type, name, id or title comes
        // from it; any other member, or a stale collection, goes to the page.
        if (collection_ && collection_->fresh()) {
            if (auto at = scalarIndex(member)) return collection_->items_[index_][*at];
        }
        if (member == "length" && fresh()) return Value(length_);
        return ask({{u"op"_s, u"get"_s}, {u"ref"_s, ref_}, {u"member"_s, memberName(member)}});
    }

    Value callMethod(std::string_view member, const std::vector<Value>& args) override {
        QJsonArray list;
        for (const Value& arg : args) {
            // Texts go as strings; a Value that is neither a text nor an object goes as its
            // number.
            if (const std::string* text = arg.textIf()) {
                list.append(QString::fromStdString(*text));
            } else if (!arg.object().empty()) {
                return {};  // objects are never passed to the page
            } else {
                list.append(arg.number());
            }
        }
        // item(n) with one numeric argument on a fresh collection is answered from the read-ahead,
        // with no round trip.
        if (member == "item" && itemsReadAhead_ && fresh() && list.size() == 1 && list[0].isDouble()) {
            return itemReadAhead(list[0].toDouble());
        }
        // Any other call may change the page, so the bridge is told first, before the call runs.
        if (bridge_) bridge_->pageMayChange();
        return ask({{u"op"_s, u"call"_s}, {u"ref"_s, ref_}, {u"member"_s, memberName(member)}, {u"args"_s, list}});
    }

private:
    Value ask(const QJsonObject& request) {
        if (!bridge_) return {};
        // A failed or timed-out request gives an empty object, which decodes to an empty Value.
        return decode(bridge_, bridge_->request(request, kRoundTripLimitMs));
    }

    void readAhead(const QJsonObject& answer) {
        length_ = answer.value(u"length"_s).toDouble();
        // Without "items" only the length is kept, and item() still asks the page.
        if (answer.contains(u"items"_s)) {
            const QJsonArray items = answer.value(u"items"_s).toArray();
            items_.reserve(static_cast<std::size_t>(items.size()));
            for (const QJsonValue& item : items) {
                const QJsonArray values = item.toArray();
                Scalars scalars;
                for (std::size_t i = 0; i < scalars.size(); ++i) scalars[i] = scalarValue(values.at(qsizetype(i)));
                items_.push_back(std::move(scalars));
            }
            itemsReadAhead_ = true;
        }
        // The generation at reading; without a bridge it is 0, and fresh() fails anyway.
        generation_ = bridge_ ? bridge_->generation() : 0;
        readAhead_ = true;
    }

    bool fresh() const { return readAhead_ && bridge_ && bridge_->generation() == generation_; }

    // Like the collection's own item(): the index truncated, nothing outside.
    Value itemReadAhead(double index) {
        // 2.7 reads element 2; 5 on three elements, or NaN, fails the range test and gives an
        // empty Value.
        const double at = std::trunc(index);
        if (!(at >= 0 && at < static_cast<double>(items_.size()))) return {};
        // shared_from_this makes the element keep its collection, and so the page's reference,
        // alive for as long as it lives.
        return Value(DispatchRef(std::make_shared<BridgeObject>(shared_from_this(), static_cast<std::size_t>(at))));
    }

    QPointer<PageBridge> bridge_;
    QJsonObject ref_;
    std::shared_ptr<BridgeObject> collection_;  // keeps an element's collection held in the page
    std::size_t index_ = 0;
    bool readAhead_ = false;
    bool itemsReadAhead_ = false;
    // The bridge's generation when the read-ahead was taken; fresh() compares against it.
    std::uint64_t generation_ = 0;
    double length_ = 0;
    std::vector<Scalars> items_;
};

QString scriptFor(const QJsonObject& request) {
    const QByteArray json = QJsonDocument(request).toJson(QJsonDocument::Compact);
    // The bridge script is called and its result's run is given the compact JSON of the request as
    // a literal argument.
    return QStringLiteral("(%1)().run(%2)").arg(pageBridgeScript(), QString::fromUtf8(json));
}

}  // namespace

PageBridge::PageBridge(QWebEnginePage* page) : QObject(page), page_(page) {
    // A load replaces the document: what was read ahead is of no use.
    connect(page, &QWebEnginePage::loadStarted, this, [this] { pageMayChange(); });
}

PageBridge* PageBridge::of(QWebEnginePage* page) {
    if (!page) return nullptr;
    // Only a direct child counts, so repeated calls on one page return the same bridge.
    if (auto* bridge = page->findChild<PageBridge*>(QString(), Qt::FindDirectChildrenOnly)) return bridge;
    return new PageBridge(page);
}

DispatchRef PageBridge::document(int timeoutMs) {
    // An answer that is not an object gives an empty DispatchRef.
    return BridgeObject::decode(QPointer<PageBridge>(this), request({{u"op"_s, u"document"_s}}, timeoutMs)).object();
}

int PageBridge::heldObjects() {
    const QJsonValue count = request({{u"op"_s, u"count"_s}}, kRoundTripLimitMs).value(u"v"_s);
    // -1 when the page gives no number within the limit.
    return count.isDouble() ? count.toInt() : -1;
}

QJsonObject PageBridge::request(const QJsonObject& request, int timeoutMs) {
    if (!page_) return {};
    struct Reply {
        bool done = false;
        QString json;
        QPointer<QEventLoop> loop;
    };
    // Shared with the callback, which may run after this function has returned; it then finds loop
    // null and only fills the Reply.
    auto reply = std::make_shared<Reply>();
    TickHold hold;
    QEventLoop loop;
    reply->loop = &loop;
    page_->runJavaScript(scriptFor(request), QWebEngineScript::ApplicationWorld, [reply](const QVariant& value) {
        reply->done = true;
        reply->json = value.toString();
        if (reply->loop) reply->loop->quit();
    });
    // The loop is entered only if the answer has not arrived already.
    if (!reply->done) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        // A page destroyed during the wait ends it at once instead of after timeoutMs.
        connect(page_, &QObject::destroyed, &loop, &QEventLoop::quit);
        // User input is held back during the wait, so a click cannot start another action inside
        // it; timers and other events still run.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // An answer that comes after the wait has ended goes nowhere.
    reply->loop = nullptr;
    // A missing, late or unparseable answer gives an empty object.
    return QJsonDocument::fromJson(reply->json.toUtf8()).object();
}

void PageBridge::post(const QJsonObject& request) {
    // No answer is awaited; the result of the script is discarded.
    if (page_) page_->runJavaScript(scriptFor(request), QWebEngineScript::ApplicationWorld);
}

}  // namespace zenvik
