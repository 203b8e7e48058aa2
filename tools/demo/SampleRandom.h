#pragma once
// The invented data of the generators (the demo association, the large file) comes from a small
// random generator of our own, so that the same seed gives the same file on every machine,
// whatever the library's distributions do.

#include <QChar>
#include <QString>

#include <cstddef>

class SampleRandom
{
public:
    explicit SampleRandom(quint64 seed) : m_state(seed) {}
    quint32 next()
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return quint32(m_state >> 33);
    }
    int below(int n) { return int(next() % quint32(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template <class T, std::size_t N> const T &pick(const T (&a)[N]) { return a[below(int(N))]; }
    QString digits(int n)
    {
        QString s;
        for (int i = 0; i < n; ++i)
            s += QChar(u'0' + below(10));
        return s;
    }

private:
    quint64 m_state;
};
