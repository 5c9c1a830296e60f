#pragma once
// A worker thread's weak hold on a GUI-thread object. Workers post actions through it; the
// object's destructor detaches it under the lock, so no action is ever queued for (or run
// on) an object that is gone. A QPointer cannot do this: it may only be read on the thread
// that owns the object.

#include <QMetaObject>

#include <memory>
#include <mutex>
#include <utility>

namespace kestrova {

template <typename T> class GuiLink : public std::enable_shared_from_this<GuiLink<T>> {
public:
    static std::shared_ptr<GuiLink> make(T* target) {
        return std::shared_ptr<GuiLink>(new GuiLink(target));
    }

    // Called by the target's destructor, on its own thread.
    void detach() {
        std::lock_guard guard(m_lock);
        m_target = nullptr;
    }

    // Queues action(T&) on the target's thread; dropped when the target is gone by then.
    // Callable from any thread.
    template <typename F> void post(F action) {
        std::lock_guard guard(m_lock);
        if (!m_target) {
            return;
        }
        QMetaObject::invokeMethod(
            m_target,
            [self = this->shared_from_this(), action = std::move(action)]() mutable {
                // Runs on the target's thread, the only one that detaches.
                if (T* target = self->m_target) {
                    action(*target);
                }
            },
            Qt::QueuedConnection);
    }

private:
    explicit GuiLink(T* target) : m_target(target) {}
    std::mutex m_lock;
    T* m_target;
};

} // namespace kestrova
