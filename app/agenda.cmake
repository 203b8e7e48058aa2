# The reservations agenda: its screen, the reservation dialog and the charge of a reservation.
target_sources(kv_app PRIVATE
  ReservationOperations.h ReservationOperations.cpp
  ReservaDlg.h ReservaDlg.cpp
  PanelAgendaFrm.h PanelAgendaFrm.cpp
)
target_link_libraries(kv_app PUBLIC kv_agenda)
