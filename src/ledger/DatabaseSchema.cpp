/*
 * Brings a PostgreSQL database up to the schema this program knows, and tells which version a
 * database has. MigrateSchema runs the SQL texts in order, each in one transaction with the
 * version number it leaves in ostra.schema_version, so the two cannot disagree. The first text
 * grants rights to roles by name, so FindMissingRoles and CreateRoles have their place before it.
 * CheckSchemaVersion changes nothing and throws unless the version matches exactly. The rules of
 * which event may follow which state come from MoveResult and are copied into ostra.moves, where
 * the SQL function enter_event looks them up.
 */
#include "ledger/DatabaseSchema.h"

#include <algorithm>
#include <array>

#include "ledger/SerialMoves.h"

namespace ostra::ledger {

namespace {

// One number for every program's migrations, so that two `database init` wait for each other.
constexpr const char* kMigrationLock = "7165300201";

// These names must match the GRANT lines of the migrations. The report role may read; station and
// quality may also execute the functions that write, and settle is for quality. None is granted a
// direct write to a table: the granted functions are SECURITY DEFINER, so they write with their
// owner's rights, while session_user inside them still names the login that connected. That is how
// a lease or an event stays tied to its login.
constexpr std::array<const char*, 3> kRoles = {"ostra_station", "ostra_quality", "ostra_report"};

// Version 1: the series, their leases, the append-only events, the run records, and the only
// ways a station writes: functions that check whose number it is and that the move is allowed.
constexpr const char* kMigration1 = R"sql(
CREATE EXTENSION IF NOT EXISTS btree_gist;
CREATE SCHEMA ostra;
REVOKE ALL ON SCHEMA ostra FROM PUBLIC;

CREATE TABLE ostra.schema_version (version integer NOT NULL);

CREATE TABLE ostra.series (
    counter text PRIMARY KEY,
    first bigint NOT NULL CHECK (first >= 0),
    last bigint NOT NULL CHECK (last >= first),
    mark bigint NOT NULL,  -- the highest number ever leased; first - 1 before the first lease
    lease_size integer NOT NULL DEFAULT 50 CHECK (lease_size > 0),
    lease_hours integer NOT NULL DEFAULT 8 CHECK (lease_hours > 0)
);

-- A lease is live until it ends, by its station's word or at its time limit.
CREATE TABLE ostra.leases (
    id bigserial PRIMARY KEY,
    counter text NOT NULL REFERENCES ostra.series,
    login name NOT NULL,
    station text NOT NULL,
    numbers int8range NOT NULL,
    claimed timestamptz NOT NULL DEFAULT now(),
    expires timestamptz NOT NULL,
    ended timestamptz,
    next_number bigint NOT NULL,  -- no free number of the lease lies below it
    CONSTRAINT live_leases_never_overlap
        EXCLUDE USING gist (counter WITH =, numbers WITH &&) WHERE (ended IS NULL)
);

-- Every number's life; its state is its latest event but kept.
CREATE TABLE ostra.events (
    id bigserial PRIMARY KEY,
    event_id text UNIQUE,  -- the sender's id: a resent event is entered once
    counter text NOT NULL REFERENCES ostra.series,
    number bigint NOT NULL,
    event text NOT NULL CHECK (event IN ('reserved', 'written', 'committed', 'void',
                                         'in_doubt', 'kept', 'found')),
    run_id text NOT NULL DEFAULT '',
    login name NOT NULL DEFAULT session_user,
    station text NOT NULL DEFAULT '',
    port text NOT NULL DEFAULT '',
    time timestamptz NOT NULL DEFAULT now(),
    written boolean NOT NULL DEFAULT false,
    reason text NOT NULL DEFAULT ''
);
CREATE INDEX events_of_a_number ON ostra.events (counter, number, id);

-- Which event a mover may enter on a number in a state ('leased': in a lease, no event yet).
CREATE TABLE ostra.moves (
    state text NOT NULL,
    event text NOT NULL,
    mover text NOT NULL CHECK (mover IN ('station', 'quality')),
    PRIMARY KEY (state, event, mover)
);

CREATE TABLE ostra.runs (
    run_id text PRIMARY KEY,
    station text NOT NULL,
    port text NOT NULL,
    adapter_serial text NOT NULL DEFAULT '',
    login name NOT NULL DEFAULT session_user,
    start timestamptz,
    outcome text NOT NULL DEFAULT '',
    item integer,
    chip text NOT NULL DEFAULT '',
    firmware_sha256 text NOT NULL DEFAULT '',
    serial text NOT NULL DEFAULT '',
    serial_kept boolean NOT NULL DEFAULT false,
    record jsonb NOT NULL,
    received timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX runs_by_serial ON ostra.runs (serial);
CREATE INDEX runs_by_image ON ostra.runs (firmware_sha256);

CREATE FUNCTION ostra.refuse_change() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    RAISE EXCEPTION 'the % table is append-only', TG_TABLE_NAME USING ERRCODE = 'OS006';
END $$;
CREATE TRIGGER events_append_only BEFORE UPDATE OR DELETE OR TRUNCATE ON ostra.events
    FOR EACH STATEMENT EXECUTE FUNCTION ostra.refuse_change();
CREATE TRIGGER runs_append_only BEFORE UPDATE OR DELETE OR TRUNCATE ON ostra.runs
    FOR EACH STATEMENT EXECUTE FUNCTION ostra.refuse_change();

CREATE VIEW ostra.numbers AS
    SELECT DISTINCT ON (counter, number) counter, number, event AS state, run_id, login,
           station, time, written
    FROM ostra.events WHERE event <> 'kept' ORDER BY counter, number, id DESC;

CREATE FUNCTION ostra.live_lease_of(p_counter text, p_number bigint) RETURNS ostra.leases
LANGUAGE sql STABLE AS $$
    SELECT * FROM ostra.leases
    WHERE counter = p_counter AND ended IS NULL AND expires > now() AND numbers @> p_number
$$;

-- A number's state: its latest event but kept; 'leased' in a live lease without one; NULL.
CREATE FUNCTION ostra.state_of(p_counter text, p_number bigint) RETURNS text
LANGUAGE sql STABLE AS $$
    SELECT coalesce(
        (SELECT event FROM ostra.events
         WHERE counter = p_counter AND number = p_number AND event <> 'kept'
         ORDER BY id DESC LIMIT 1),
        (SELECT 'leased' FROM ostra.leases
         WHERE counter = p_counter AND ended IS NULL AND numbers @> p_number))
$$;

-- Leases past their time limit end: their numbers without a final word are in doubt.
CREATE FUNCTION ostra.end_expired_leases(p_counter text) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    expired ostra.leases;
BEGIN
    FOR expired IN
        UPDATE ostra.leases SET ended = now()
        WHERE counter = p_counter AND ended IS NULL AND expires <= now() RETURNING *
    LOOP
        INSERT INTO ostra.events (counter, number, event, login, station, reason)
        SELECT p_counter, n, 'in_doubt', expired.login, expired.station,
               'its lease ended with no word from its station'
        FROM generate_series(lower(expired.numbers), upper(expired.numbers) - 1) AS n
        WHERE coalesce(ostra.state_of(p_counter, n), 'leased') IN ('leased', 'reserved',
                                                                    'written');
    END LOOP;
END $$;

-- A series enters at its first use; later its first number stays and its last never falls
-- below the highest number leased.
CREATE FUNCTION ostra.use_series(p_counter text, p_first bigint, p_last bigint) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = ostra, pg_temp AS $$
DECLARE
    s ostra.series;
BEGIN
    INSERT INTO ostra.series (counter, first, last, mark)
    VALUES (p_counter, p_first, p_last, p_first - 1) ON CONFLICT (counter) DO NOTHING;
    SELECT * INTO s FROM ostra.series WHERE counter = p_counter FOR UPDATE;
    IF s.first <> p_first THEN
        RAISE EXCEPTION 'series % starts at % in the database, not at %', p_counter, s.first,
            p_first USING ERRCODE = 'OS009';
    END IF;
    IF p_last < s.mark THEN
        RAISE EXCEPTION 'series % has handed out numbers up to %, above the catalog''s last %',
            p_counter, s.mark, p_last USING ERRCODE = 'OS009';
    END IF;
    UPDATE ostra.series SET last = p_last WHERE counter = p_counter AND last <> p_last;
END $$;

CREATE FUNCTION ostra.claim_lease(p_counter text, p_station text)
RETURNS TABLE (lease_id bigint, first_number bigint, last_number bigint, expires timestamptz)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = ostra, pg_temp AS $$
DECLARE
    s ostra.series;
    low bigint;
    high bigint;
    found_number bigint;
BEGIN
    SELECT * INTO s FROM ostra.series WHERE counter = p_counter FOR UPDATE;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'series % is not in the database', p_counter USING ERRCODE = 'OS007';
    END IF;
    PERFORM ostra.end_expired_leases(p_counter);
    low := s.mark + 1;
    -- Leases never include found numbers.
    WHILE EXISTS (SELECT 1 FROM ostra.events
                  WHERE counter = p_counter AND number = low AND event = 'found') LOOP
        low := low + 1;
    END LOOP;
    IF low > s.last THEN
        RAISE EXCEPTION 'series % is used up', p_counter USING ERRCODE = 'OS008';
    END IF;
    high := least(s.last, low + s.lease_size - 1);
    SELECT min(number) INTO found_number FROM ostra.events
    WHERE counter = p_counter AND event = 'found' AND number BETWEEN low AND high;
    IF found_number IS NOT NULL THEN
        high := found_number - 1;
    END IF;
    UPDATE ostra.series SET mark = high WHERE counter = p_counter;
    RETURN QUERY
        INSERT INTO ostra.leases AS l (counter, login, station, numbers, expires, next_number)
        VALUES (p_counter, session_user, p_station, int8range(low, high, '[]'),
                now() + make_interval(hours => s.lease_hours), low)
        RETURNING l.id, low, high, l.expires;
END $$;

-- A lease handed back: its numbers never reserved are void.
CREATE FUNCTION ostra.return_lease(p_lease_id bigint) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = ostra, pg_temp AS $$
DECLARE
    l ostra.leases;
BEGIN
    SELECT * INTO l FROM ostra.leases WHERE id = p_lease_id FOR UPDATE;
    IF NOT FOUND OR l.login <> session_user THEN
        RAISE EXCEPTION 'lease % is not one of %''s', p_lease_id, session_user
            USING ERRCODE = 'OS001';
    END IF;
    IF l.ended IS NOT NULL THEN
        RETURN;
    END IF;
    INSERT INTO ostra.events (counter, number, event, station, reason)
    SELECT l.counter, n, 'void', l.station, 'returned unused from its lease'
    FROM generate_series(lower(l.numbers), upper(l.numbers) - 1) AS n
    WHERE ostra.state_of(l.counter, n) = 'leased';
    UPDATE ostra.leases SET ended = now() WHERE id = p_lease_id;
END $$;

-- The event enters when the mover may enter it on the number's state; a station only on a
-- number of its own live lease or of its own run.
CREATE FUNCTION ostra.enter_event(p_event_id text, p_counter text, p_number bigint,
                                  p_event text, p_run_id text, p_port text, p_station text,
                                  p_written boolean, p_reason text, p_mover text)
RETURNS void LANGUAGE plpgsql AS $$
DECLARE
    current_state text;
BEGIN
    PERFORM pg_advisory_xact_lock(hashtextextended(p_counter || ':' || p_number, 0));
    IF p_event_id IS NOT NULL AND EXISTS (SELECT 1 FROM ostra.events WHERE event_id = p_event_id)
    THEN
        RETURN;  -- entered already
    END IF;
    current_state := coalesce(ostra.state_of(p_counter, p_number), 'none');
    IF p_event = 'kept' THEN
        -- A board read holds it: any station may say so of a number handed out.
        IF current_state IN ('none', 'leased') THEN
            RAISE EXCEPTION 'serial % of series % was never handed out', p_number, p_counter
                USING ERRCODE = 'OS002';
        END IF;
    ELSIF p_mover = 'station' AND NOT EXISTS (
            SELECT 1 FROM ostra.leases
            WHERE counter = p_counter AND login = session_user AND ended IS NULL
              AND expires > now() AND numbers @> p_number)
        AND NOT EXISTS (
            SELECT 1 FROM ostra.events
            WHERE counter = p_counter AND number = p_number AND login = session_user
              AND run_id = p_run_id AND p_run_id <> '') THEN
        RAISE EXCEPTION 'serial % of series % lies in no live lease of % nor in its run %',
            p_number, p_counter, session_user, p_run_id USING ERRCODE = 'OS001';
    END IF;
    IF NOT EXISTS (SELECT 1 FROM ostra.moves
                   WHERE state = current_state AND event = p_event AND mover = p_mover) THEN
        RAISE EXCEPTION 'the ledger does not allow % on serial % of series %, which is %',
            p_event, p_number, p_counter, current_state USING ERRCODE = 'OS002';
    END IF;
    IF p_event = 'kept' AND current_state = 'in_doubt' THEN
        INSERT INTO ostra.events (counter, number, event, run_id, station, port, reason)
        VALUES (p_counter, p_number, 'committed', p_run_id, p_station, p_port,
                'read from a board');
    END IF;
    INSERT INTO ostra.events (event_id, counter, number, event, run_id, station, port, written,
                              reason)
    VALUES (p_event_id, p_counter, p_number, p_event, p_run_id, p_station, p_port,
            coalesce(p_written, false), coalesce(p_reason, ''));
END $$;

CREATE FUNCTION ostra.report_event(p_event_id text, p_counter text, p_number bigint,
                                   p_event text, p_run_id text, p_port text, p_station text,
                                   p_written boolean)
RETURNS void LANGUAGE sql SECURITY DEFINER SET search_path = ostra, pg_temp AS $$
    SELECT ostra.enter_event(p_event_id, p_counter, p_number, p_event, p_run_id, p_port,
                             p_station, p_written, '', 'station')
$$;

-- The next free number of the caller's live leases, reserved for its run. Each lease keeps
-- where its next free number may be, so a reservation looks at a few numbers, not all.
CREATE FUNCTION ostra.reserve(p_event_id text, p_counter text, p_run_id text, p_port text,
                              p_station text)
RETURNS bigint LANGUAGE plpgsql SECURITY DEFINER SET search_path = ostra, pg_temp AS $$
DECLARE
    chosen bigint;
    l ostra.leases;
    candidate bigint;
BEGIN
    SELECT number INTO chosen FROM ostra.events WHERE event_id = p_event_id;
    IF FOUND THEN
        RETURN chosen;  -- the answer was lost: the same number again
    END IF;
    chosen := NULL;
    FOR l IN
        SELECT * FROM ostra.leases
        WHERE counter = p_counter AND login = session_user AND ended IS NULL
          AND expires > now() AND next_number < upper(numbers)
        ORDER BY lower(numbers) FOR UPDATE
    LOOP
        candidate := l.next_number;
        WHILE candidate < upper(l.numbers)
              AND ostra.state_of(p_counter, candidate) IS DISTINCT FROM 'leased' LOOP
            candidate := candidate + 1;
        END LOOP;
        UPDATE ostra.leases SET next_number = candidate + 1 WHERE id = l.id;
        IF candidate < upper(l.numbers) THEN
            chosen := candidate;
            EXIT;
        END IF;
    END LOOP;
    IF chosen IS NULL THEN
        RAISE EXCEPTION 'no free number of series % in a live lease of %', p_counter,
            session_user USING ERRCODE = 'OS005';
    END IF;
    PERFORM ostra.enter_event(p_event_id, p_counter, chosen, 'reserved', p_run_id, p_port,
                              p_station, false, '', 'station');
    RETURN chosen;
END $$;

-- A valid number read from a board that was never handed out: found, before the erase, and
-- only while it lies in no live lease.
CREATE FUNCTION ostra.record_found(p_event_id text, p_counter text, p_number bigint,
                                   p_run_id text, p_port text, p_station text)
RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = ostra, pg_temp AS $$
DECLARE
    s ostra.series;
    holder ostra.leases;
BEGIN
    SELECT * INTO s FROM ostra.series WHERE counter = p_counter FOR UPDATE;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'series % is not in the database', p_counter USING ERRCODE = 'OS007';
    END IF;
    IF EXISTS (SELECT 1 FROM ostra.events WHERE event_id = p_event_id)
       OR EXISTS (SELECT 1 FROM ostra.events
                  WHERE counter = p_counter AND number = p_number AND event = 'found') THEN
        RETURN;
    END IF;
    IF p_number < s.first OR p_number > s.last THEN
        RAISE EXCEPTION 'serial % lies outside %…% of series %', p_number, s.first, s.last,
            p_counter USING ERRCODE = 'OS003';
    END IF;
    SELECT * INTO holder FROM ostra.leases
    WHERE counter = p_counter AND ended IS NULL AND numbers @> p_number;
    IF FOUND THEN
        RAISE EXCEPTION 'serial % lies in a live lease of station %', p_number, holder.station
            USING ERRCODE = 'OS003';
    END IF;
    IF p_number <= s.mark OR ostra.state_of(p_counter, p_number) IS NOT NULL THEN
        RAISE EXCEPTION 'serial % of series % was handed out: the board keeps it', p_number,
            p_counter USING ERRCODE = 'OS002';
    END IF;
    INSERT INTO ostra.events (event_id, counter, number, event, run_id, station, port)
    VALUES (p_event_id, p_counter, p_number, 'found', p_run_id, p_station, p_port);
END $$;

-- An in_doubt number settled by hand: quality engineers only.
CREATE FUNCTION ostra.settle(p_counter text, p_number bigint, p_as text, p_reason text)
RETURNS void LANGUAGE sql SECURITY DEFINER SET search_path = ostra, pg_temp AS $$
    SELECT ostra.enter_event(NULL, p_counter, p_number, p_as, '', '', '', false, p_reason,
                             'quality')
$$;

-- A run's record, entered once however often it is sent.
CREATE FUNCTION ostra.write_run(p_run_id text, p_station text, p_port text,
                                p_adapter_serial text, p_record jsonb)
RETURNS void LANGUAGE sql SECURITY DEFINER SET search_path = ostra, pg_temp AS $$
    INSERT INTO ostra.runs (run_id, station, port, adapter_serial, start, outcome, item, chip,
                            firmware_sha256, serial, serial_kept, record)
    VALUES (p_run_id, p_station, p_port, coalesce(p_adapter_serial, ''),
            (p_record->>'start')::timestamptz, coalesce(p_record->>'outcome', ''),
            (p_record->>'item')::integer, coalesce(p_record->>'chip', ''),
            coalesce(p_record->>'firmware_sha256', ''), coalesce(p_record->>'serial', ''),
            coalesce((p_record->>'serial_kept')::boolean, false), p_record)
    ON CONFLICT (run_id) DO NOTHING
$$;

REVOKE ALL ON ALL FUNCTIONS IN SCHEMA ostra FROM PUBLIC;
GRANT USAGE ON SCHEMA ostra TO ostra_station, ostra_quality, ostra_report;
GRANT SELECT ON ALL TABLES IN SCHEMA ostra TO ostra_station, ostra_quality, ostra_report;
GRANT EXECUTE ON FUNCTION ostra.use_series(text, bigint, bigint),
    ostra.claim_lease(text, text), ostra.return_lease(bigint),
    ostra.report_event(text, text, bigint, text, text, text, text, boolean),
    ostra.reserve(text, text, text, text, text),
    ostra.record_found(text, text, bigint, text, text, text),
    ostra.write_run(text, text, text, text, jsonb)
    TO ostra_station, ostra_quality;
GRANT EXECUTE ON FUNCTION ostra.settle(text, bigint, text, text) TO ostra_quality;
)sql";

// Runs on a database that holds version 1. CREATE OR REPLACE keeps the grants of claim_lease and
// reserve, but return_lease gains an argument and so is a new function, which PUBLIC could execute
// without the closing REVOKE. Both claim_lease and reserve take the login's lock before any row
// lock; keep that order, or two calls can block each other. Example of a return: a live lease of
// 100 to 149 comes back with 120 as first unused. Numbers from 120 on still 'leased' become void,
// and those below 120 without an event become in_doubt.
constexpr const char* kMigration2 = R"sql(
-- Version 2: a station that hands a lease back says from which number on it reserved none, and
-- a login's leases of a series change one call at a time.

-- A login's leases of a series change one call at a time: a reservation that began before
-- another process of the login claimed a lease would not see it, while that process took the
-- numbers the reservation could see.
CREATE FUNCTION ostra.lock_leases_of(p_counter text) RETURNS void
LANGUAGE sql AS $$
    SELECT pg_advisory_xact_lock(hashtextextended('leases:' || p_counter || ':' || session_user, 0))
$$;

CREATE OR REPLACE FUNCTION ostra.claim_lease(p_counter text, p_station text)
RETURNS TABLE (lease_id bigint, first_number bigint, last_number bigint, expires timestamptz)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = ostra, pg_temp AS $$
DECLARE
    s ostra.series;
    low bigint;
    high bigint;
    found_number bigint;
BEGIN
    PERFORM ostra.lock_leases_of(p_counter);
    SELECT * INTO s FROM ostra.series WHERE counter = p_counter FOR UPDATE;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'series % is not in the database', p_counter USING ERRCODE = 'OS007';
    END IF;
    PERFORM ostra.end_expired_leases(p_counter);
    low := s.mark + 1;
    -- Leases never include found numbers.
    WHILE EXISTS (SELECT 1 FROM ostra.events
                  WHERE counter = p_counter AND number = low AND event = 'found') LOOP
        low := low + 1;
    END LOOP;
    IF low > s.last THEN
        RAISE EXCEPTION 'series % is used up', p_counter USING ERRCODE = 'OS008';
    END IF;
    high := least(s.last, low + s.lease_size - 1);
    SELECT min(number) INTO found_number FROM ostra.events
    WHERE counter = p_counter AND event = 'found' AND number BETWEEN low AND high;
    IF found_number IS NOT NULL THEN
        high := found_number - 1;
    END IF;
    UPDATE ostra.series SET mark = high WHERE counter = p_counter;
    RETURN QUERY
        INSERT INTO ostra.leases AS l (counter, login, station, numbers, expires, next_number)
        VALUES (p_counter, session_user, p_station, int8range(low, high, '[]'),
                now() + make_interval(hours => s.lease_hours), low)
        RETURNING l.id, low, high, l.expires;
END $$;

DROP FUNCTION ostra.return_lease(bigint);
-- A lease handed back by its station, which reserved none of its numbers from p_first_unused
-- on: those are void, also when the lease had ended at its time limit and put them in doubt
-- with no word from the station. A number below it the station's word never reached is in doubt.
-- Sent again, it changes nothing.
CREATE FUNCTION ostra.return_lease(p_lease_id bigint, p_first_unused bigint) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = ostra, pg_temp AS $$
DECLARE
    l ostra.leases;
    n bigint;
    current_state text;
BEGIN
    SELECT * INTO l FROM ostra.leases WHERE id = p_lease_id FOR UPDATE;
    IF NOT FOUND OR l.login <> session_user THEN
        RAISE EXCEPTION 'lease % is not one of %''s', p_lease_id, session_user
            USING ERRCODE = 'OS001';
    END IF;
    FOR n IN SELECT g FROM generate_series(lower(l.numbers), upper(l.numbers) - 1) AS g LOOP
        PERFORM pg_advisory_xact_lock(hashtextextended(l.counter || ':' || n, 0));
        current_state := ostra.state_of(l.counter, n);
        IF n >= p_first_unused AND (current_state = 'leased' OR (
                current_state = 'in_doubt' AND NOT EXISTS (
                    SELECT 1 FROM ostra.events
                    WHERE counter = l.counter AND number = n AND run_id <> ''))) THEN
            INSERT INTO ostra.events (counter, number, event, station, reason)
            VALUES (l.counter, n, 'void', l.station, 'returned unused from a lease');
        ELSIF current_state = 'leased' THEN
            INSERT INTO ostra.events (counter, number, event, station, reason)
            VALUES (l.counter, n, 'in_doubt', l.station,
                    'its lease was returned with no word on it from its station');
        END IF;
    END LOOP;
    UPDATE ostra.leases SET ended = now() WHERE id = p_lease_id AND ended IS NULL;
END $$;

-- The next free number of the caller's live leases, reserved for its run. Each lease keeps
-- where its next free number may be, so a reservation looks at a few numbers, not all.
CREATE OR REPLACE FUNCTION ostra.reserve(p_event_id text, p_counter text, p_run_id text, p_port text,
                              p_station text)
RETURNS bigint LANGUAGE plpgsql SECURITY DEFINER SET search_path = ostra, pg_temp AS $$
DECLARE
    chosen bigint;
    l ostra.leases;
    candidate bigint;
BEGIN
    SELECT number INTO chosen FROM ostra.events WHERE event_id = p_event_id;
    IF FOUND THEN
        RETURN chosen;  -- the answer was lost: the same number again
    END IF;
    PERFORM ostra.lock_leases_of(p_counter);
    chosen := NULL;
    FOR l IN
        SELECT * FROM ostra.leases
        WHERE counter = p_counter AND login = session_user AND ended IS NULL
          AND expires > now() AND next_number < upper(numbers)
        ORDER BY lower(numbers) FOR UPDATE
    LOOP
        candidate := l.next_number;
        WHILE candidate < upper(l.numbers)
              AND ostra.state_of(p_counter, candidate) IS DISTINCT FROM 'leased' LOOP
            candidate := candidate + 1;
        END LOOP;
        UPDATE ostra.leases SET next_number = candidate + 1 WHERE id = l.id;
        IF candidate < upper(l.numbers) THEN
            chosen := candidate;
            EXIT;
        END IF;
    END LOOP;
    IF chosen IS NULL THEN
        RAISE EXCEPTION 'no free number of series % in a live lease of %', p_counter,
            session_user USING ERRCODE = 'OS005';
    END IF;
    PERFORM ostra.enter_event(p_event_id, p_counter, chosen, 'reserved', p_run_id, p_port,
                              p_station, false, '', 'station');
    RETURN chosen;
END $$;

REVOKE ALL ON FUNCTION ostra.lock_leases_of(text), ostra.return_lease(bigint, bigint) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION ostra.return_lease(bigint, bigint) TO ostra_station, ostra_quality;
)sql";

// The position is the version: index 0 brings version 1, index 1 version 2. Add a new text at the
// end and leave the earlier ones as they are, since a database that has passed a version does not
// run its text again. GRANT SELECT ON ALL TABLES in the first text covers the tables that exist at
// that moment, so a later text that creates a table must grant the reading of it itself.
constexpr std::array kMigrations = {kMigration1, kMigration2};

// The moves a station may report, as the machine ledger's table of moves says, and a
// quality engineer's settlements; 'leased' numbers are reserved or handed back.
void EnterMoves(PgConnection& connection) {
    // The states a number can have through an event. 'leased' is missing because it is no event:
    // the SQL function state_of gives it for a number that lies in a lease not yet ended and has
    // no event. Its rows are therefore written out by hand at the end.
    const std::array states = {
        SerialEvent::kReserved, SerialEvent::kWritten, SerialEvent::kCommitted, SerialEvent::kVoid,
        SerialEvent::kInDoubt,  SerialEvent::kKept,    SerialEvent::kFound};
    // What a station reports about a number after its reservation. The reservation itself starts
    // from 'leased' and so is not among these moves.
    const std::array stationMoves = {SerialMove::kMarkWritten, SerialMove::kCommit,
                                     SerialMove::kRelease, SerialMove::kMarkInDoubt,
                                     SerialMove::kKeep};
    // The table's key is state, event and mover together, so two moves that lead from one state to
    // the same event would collide. ON CONFLICT drops the second row, which would say nothing new.
    const std::string insert =
        "INSERT INTO ostra.moves (state, event, mover) VALUES ($1, $2, $3) "
        "ON CONFLICT DO NOTHING";
    for (SerialEvent state : states) {
        for (SerialMove move : stationMoves) {
            // No result means that the move is not allowed from this state. No row is entered
            // then, and enter_event, which finds none, refuses the event with OS002.
            const std::optional<SerialEvent> result = MoveResult(state, move);
            // Keeping is entered for each state, whatever MoveResult says, and under the name
            // "kept" instead of the resulting state. enter_event itself refuses it for a number
            // never handed out, that is in state 'none' or 'leased'. For a number in_doubt it
            // writes two events, first committed and then kept. Because state_of passes over kept
            // events, such a number then counts as committed, while a void number that is kept
            // stays void.
            if (move == SerialMove::kKeep) {
                connection.Query(insert, {EventName(state), "kept", "station"});
            } else if (result) {
                connection.Query(insert, {EventName(state), EventName(*result), "station"});
            }
        }
        // Settlements carry the mover "quality", which the SQL function settle passes to
        // enter_event. That mover skips the check for a live lease or an own run, so these rows
        // are what limits a settlement: an event without a quality row for the number's present
        // state is refused.
        for (SerialMove move : {SerialMove::kSettleVoid, SerialMove::kSettleCommitted}) {
            if (const std::optional<SerialEvent> result = MoveResult(state, move)) {
                connection.Query(insert, {EventName(state), EventName(*result), "quality"});
            }
        }
    }
    // The SQL function reserve enters its event through enter_event like a reported one, and there
    // the number is still 'leased'. Without this row each reservation would fail with OS002.
    connection.Query(insert, {"leased", "reserved", "station"});
    // Lets a station report void on a leased number through report_event. The SQL function
    // return_lease does not depend on this row: it inserts its void events directly, without
    // asking ostra.moves.
    connection.Query(insert, {"leased", "void", "station"});
}

// Reads the version inside the transaction the caller has open, so that MigrateSchema can read it
// under its lock and act on it before anyone else does. A database without the version table and
// one whose table is empty both count as version 0.
int VersionInTransaction(PgConnection& connection) {
    // to_regclass gives NULL for a table that does not exist. Selecting from the missing table
    // instead would raise an error, and in PostgreSQL an error makes the rest of the open
    // transaction unusable.
    const PgResult table = connection.Query("SELECT to_regclass('ostra.schema_version') IS NULL");
    if (table.Bool(0, 0)) {
        return 0;
    }
    // max over an empty table still returns one row, holding NULL, so the row can be read without
    // a check and just the value needs one.
    const PgResult version = connection.Query("SELECT max(version) FROM ostra.schema_version");
    return version.IsNull(0, 0) ? 0 : static_cast<int>(version.Int(0, 0));
}

// Throws when the database has passed beyond this program; an equal or lower version goes through.
// With two migrations known, version 3 is refused while 2, 1 and 0 pass. The code OS004 lets a
// caller tell this case from the outdated schema in CheckSchemaVersion, whose error is given no
// code: here the program must be updated, there the database.
void RefuseNewer(int version, const std::string& shown) {
    if (version > KnownSchemaVersion()) {
        throw DatabaseError("the database at " + shown + " has Ostra's schema version " +
                                std::to_string(version) + ", newer than this program knows (" +
                                std::to_string(KnownSchemaVersion()) + "): update Ostra",
                            "OS004");
    }
}

}  // namespace

// Follows from the list of migrations, so adding a text there raises the known version with no
// second number to keep in step.
int KnownSchemaVersion() {
    return static_cast<int>(kMigrations.size());
}

// Opens a transaction of its own around the two queries of VersionInTransaction. Code that already
// has one open, as MigrateSchema does, calls VersionInTransaction directly instead.
int SchemaVersion(PgConnection& connection) {
    PgTransaction transaction(connection);
    const int version = VersionInTransaction(connection);
    transaction.Commit();
    return version;
}

// Passes when the database has exactly the known version. The newer case is tested first, because
// its remedy is a different one: running `database init` from this program could not help there.
void CheckSchemaVersion(PgConnection& connection) {
    const int version = SchemaVersion(connection);
    RefuseNewer(version, connection.Shown());
    if (version < KnownSchemaVersion()) {
        throw DatabaseError("the database at " + connection.Shown() + " has " +
                            (version == 0 ? std::string("no Ostra schema")
                                          : "Ostra's schema version " + std::to_string(version)) +
                            ": run `ostra-cli database init` to bring it up to date");
    }
}

// Gives finished SQL statements instead of names, so that they can be run by CreateRoles or by
// someone else who has the right to. In PostgreSQL roles belong to the whole server and not to one
// database, so some or all of them may be there before this database has a schema. An empty list
// means that nothing is missing.
MissingRoles FindMissingRoles(PgConnection& connection) {
    MissingRoles missing;
    for (const char* role : kRoles) {
        if (connection.Query("SELECT 1 FROM pg_roles WHERE rolname = $1", {role}).Empty()) {
            // CREATE ROLE takes no query parameter for the name, so it is joined into the text
            // unquoted. The names in kRoles must therefore stay plain lower-case identifiers.
            // NOLOGIN makes the role a group: people and stations connect with logins of their own
            // that are members of it, which keeps session_user distinct for each login.
            missing.Statements.push_back(std::string("CREATE ROLE ") + role + " NOLOGIN;");
        }
    }
    return missing;
}

// A superuser may create roles even when its own rolcreaterole is false, so either flag is enough.
// The row at 0, 0 is there because current_user is itself a role listed in pg_roles.
bool MayCreateRoles(PgConnection& connection) {
    return connection
        .Query("SELECT rolsuper OR rolcreaterole FROM pg_roles WHERE rolname = current_user")
        .Bool(0, 0);
}

// Runs the statements from FindMissingRoles one by one and opens no transaction around them. Call
// it outside a transaction: inside one, a role that exists already would make PostgreSQL refuse
// the statements that follow, even though the error is caught here. When a statement fails for
// another reason, the error goes to the caller and the roles made before it remain.
void CreateRoles(PgConnection& connection, const MissingRoles& roles) {
    for (const std::string& statement : roles.Statements) {
        try {
            connection.Execute(statement);
        } catch (const DatabaseError& error) {
            // 42710 is PostgreSQL's duplicate_object. The role that was missing when the list was
            // made exists now, which is the result wanted, so the loop goes on with the next one.
            if (error.SqlState() != "42710") {  // made meanwhile by another init
                throw;
            }
        }
    }
}

// Applies what is missing up to upTo, capped at the known version, and returns the versions this
// call applied. For a database at version 1 and upTo 2, the first pass finds version 1 held and
// skips it, the second applies version 2, and the result is {2}. The result is empty when the
// database was up to date or upTo is below 1. Each version has its own transaction, so when
// version 2 fails, a version 1 committed before it stays.
std::vector<int> MigrateSchema(PgConnection& connection, int upTo) {
    std::vector<int> applied;
    for (int version = 1; version <= std::min(upTo, KnownSchemaVersion()); ++version) {
        PgTransaction transaction(connection);
        // The lock lasts until the transaction ends, so it is free for a moment between two
        // versions and another init can slip in there. It must come before the version is read: a
        // version read first could be out of date by the time the lock is granted, and the same
        // migration would run twice.
        connection.Query(std::string("SELECT pg_advisory_xact_lock(") + kMigrationLock + ")");
        const int held = VersionInTransaction(connection);
        // Tested in each pass, because a newer program may have migrated the database since the
        // pass before.
        RefuseNewer(held, connection.Shown());
        // Also true when another init applied this version while this one waited for the lock.
        // Past this test, held is exactly version - 1, since the passes go up one by one and the
        // earlier ones have left at least that version behind. A migration can therefore rely on
        // its predecessor being complete.
        if (held >= version) {
            // Nothing was changed; the commit ends the transaction and so frees the lock before
            // the next pass takes it again.
            transaction.Commit();
            continue;
        }
        connection.Execute(kMigrations[version - 1]);
        // The first migration creates ostra.moves, and its rows are entered in the same
        // transaction, so no station can meet the table empty. This happens at version 1 alone:
        // when MoveResult changes later, databases already at version 1 keep their old rows, and a
        // new migration has to bring the change to them.
        if (version == 1) {
            EnterMoves(connection);
        }
        // The table is to hold a single row, but it has no key to enforce that. Deleting and
        // inserting also works right after the first migration, when the table is still empty and
        // an UPDATE would find no row to change.
        connection.Query("DELETE FROM ostra.schema_version");
        connection.Query("INSERT INTO ostra.schema_version (version) VALUES ($1)",
                         {std::to_string(version)});
        transaction.Commit();
        // Noted after the commit, so a version is listed once it is lasting. If a later version
        // throws, the caller gets the error and no list, and can read what was reached with
        // SchemaVersion.
        applied.push_back(version);
    }
    return applied;
}

}  // namespace ostra::ledger
