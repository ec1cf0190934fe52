#pragma once

namespace ostra {

// One visitor from several lambdas, for std::visit over a run's events and questions.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace ostra
