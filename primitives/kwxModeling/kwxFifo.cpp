// A queue of samples held in an aligned buffer with a count.
#include "kwxFifo.h"

template <typename T>
kwxFifo<T>::~kwxFifo()
{
    m_storage.release();
    m_spare.release();
}

template class kwxFifo<float>;
template class kwxFifo<double>;
