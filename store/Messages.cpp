#include "Messages.h"

namespace store {

namespace {

class SilentMessages : public MessageService
{
public:
    void information(const QString &) override {}
    void warning(const QString &) override {}
    void error(const QString &) override {}
    bool question(const QString &) override { return false; }
    void focusEditor(const QString &, const QString &) override {}
};

SilentMessages g_silent;
MessageService *g_current = &g_silent;

} // namespace

MessageService &MessageService::instance()
{
    return *g_current;
}

void MessageService::setInstance(MessageService *service)
{
    g_current = service ? service : &g_silent;
}

ScopedMessageService::ScopedMessageService(MessageService *service)
    : m_previous(&MessageService::instance())
{
    MessageService::setInstance(service);
}

ScopedMessageService::~ScopedMessageService()
{
    MessageService::setInstance(m_previous);
}

} // namespace store
