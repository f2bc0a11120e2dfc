-- A small staff database: departments, the people who work in them, and a
-- directory view. Written in the SQL that both SQLite and PostgreSQL accept.

CREATE TABLE departments (
    dept_id     INTEGER PRIMARY KEY,
    name        VARCHAR(40) NOT NULL,
    location    VARCHAR(40),
    cost_centre SMALLINT,
    budget      REAL
);

CREATE TABLE people (
    person_id      INTEGER PRIMARY KEY,
    surname        VARCHAR(40) NOT NULL,
    given_name     VARCHAR(40) NOT NULL,
    initials       VARCHAR(8),
    title          VARCHAR(40),
    dept_id        INTEGER REFERENCES departments (dept_id),
    company        VARCHAR(60),
    email          VARCHAR(80),
    phone_business VARCHAR(30),
    phone_mobile   VARCHAR(30),
    phone_home     VARCHAR(30),
    fax            VARCHAR(30),
    office         VARCHAR(20),
    street         VARCHAR(80),
    postal_code    VARCHAR(12),
    city           VARCHAR(40),
    country        VARCHAR(40),
    hired          DATE,
    grade          SMALLINT,
    salary         REAL
);

INSERT INTO departments VALUES (1, 'Management',  'Head Office', 100, 450000.0);
INSERT INTO departments VALUES (2, 'Sales',       'Head Office', 200, 820000.0);
INSERT INTO departments VALUES (3, 'Engineering', 'Riverside',   300, 1250000.0);
INSERT INTO departments VALUES (4, 'Support',     'Riverside',   400, 390000.0);
INSERT INTO departments VALUES (5, 'Finance',     'Head Office', 500, 310000.0);

INSERT INTO people VALUES (1, 'Ashdown', 'Margaret', 'M.', 'Managing Director', 1, 'Marrowby Ltd', 'margaret.ashdown@marrowby.example', '+44 20 7946 0101', '+44 7700 900101', NULL, '+44 20 7946 0199', 'HO-101', '12 Quay Street', 'EC1A 1BB', 'London', 'United Kingdom', '2009-04-01', 1, 152000.0);
INSERT INTO people VALUES (2, 'Brennan', 'Thomas', 'T.J.', 'Finance Director', 5, 'Marrowby Ltd', 'thomas.brennan@marrowby.example', '+44 20 7946 0102', '+44 7700 900102', '+44 20 8123 4567', '+44 20 7946 0199', 'HO-102', '12 Quay Street', 'EC1A 1BB', 'London', 'United Kingdom', '2011-09-15', 1, 121000.0);
INSERT INTO people VALUES (3, 'Calloway', 'Priya', 'P.', 'Head of Sales', 2, 'Marrowby Ltd', 'priya.calloway@marrowby.example', '+44 20 7946 0201', '+44 7700 900201', NULL, NULL, 'HO-201', '12 Quay Street', 'EC1A 1BB', 'London', 'United Kingdom', '2014-01-06', 2, 98000.0);
INSERT INTO people VALUES (4, 'Delacroix', 'Jean-Luc', 'J.-L.', 'Account Manager', 2, 'Marrowby SARL', 'jean-luc.delacroix@marrowby.example', '+33 1 70 36 02 02', '+33 6 12 34 56 78', NULL, NULL, 'PA-12', '8 rue des Lilas', '75011', 'Paris', 'France', '2016-03-14', 3, 67000.0);
INSERT INTO people VALUES (5, 'Müller', 'Anja', 'A.', 'Account Manager', 2, 'Marrowby GmbH', 'anja.mueller@marrowby.example', '+49 30 901820 03', '+49 151 2345 6789', NULL, NULL, 'BE-3', 'Lindenallee 4', '10115', 'Berlin', 'Germany', '2017-07-01', 3, 69000.0);
INSERT INTO people VALUES (6, 'Okafor', 'Chinedu', 'C.', 'Sales Executive', 2, 'Marrowby Ltd', 'chinedu.okafor@marrowby.example', '+44 20 7946 0204', '+44 7700 900204', NULL, NULL, 'HO-204', '12 Quay Street', 'EC1A 1BB', 'London', 'United Kingdom', '2020-02-17', 4, 48000.0);
INSERT INTO people VALUES (7, 'Fairweather', 'Gillian', 'G.', 'Head of Engineering', 3, 'Marrowby Ltd', 'gillian.fairweather@marrowby.example', '+44 161 496 0301', '+44 7700 900301', NULL, NULL, 'RS-301', '3 Mill Lane', 'M1 2AB', 'Manchester', 'United Kingdom', '2012-05-21', 2, 112000.0);
INSERT INTO people VALUES (8, 'Haraldsen', 'Erik', 'E.', 'Principal Engineer', 3, 'Marrowby Ltd', 'erik.haraldsen@marrowby.example', '+44 161 496 0302', NULL, NULL, NULL, 'RS-302', '3 Mill Lane', 'M1 2AB', 'Manchester', 'United Kingdom', '2013-10-01', 3, 93000.0);
INSERT INTO people VALUES (9, 'Ishikawa', 'Naomi', 'N.', 'Software Engineer', 3, 'Marrowby Ltd', 'naomi.ishikawa@marrowby.example', '+44 161 496 0303', '+44 7700 900303', NULL, NULL, 'RS-303', '3 Mill Lane', 'M1 2AB', 'Manchester', 'United Kingdom', '2019-08-12', 4, 71000.0);
INSERT INTO people VALUES (10, 'Jaworski', 'Piotr', 'P.K.', 'Software Engineer', 3, 'Marrowby Ltd', 'piotr.jaworski@marrowby.example', '+44 161 496 0304', NULL, NULL, NULL, 'RS-304', '3 Mill Lane', 'M1 2AB', 'Manchester', 'United Kingdom', '2021-01-04', 4, 64000.0);
INSERT INTO people VALUES (11, 'Kowalczyk', 'Zofia', 'Z.', 'Test Engineer', 3, 'Marrowby Ltd', 'zofia.kowalczyk@marrowby.example', '+44 161 496 0305', NULL, NULL, NULL, 'RS-305', '3 Mill Lane', 'M1 2AB', 'Manchester', 'United Kingdom', '2022-06-20', 5, 52000.0);
INSERT INTO people VALUES (12, 'Lindqvist', 'Sara', 'S.', 'Support Manager', 4, 'Marrowby Ltd', 'sara.lindqvist@marrowby.example', '+44 161 496 0401', '+44 7700 900401', NULL, NULL, 'RS-401', '3 Mill Lane', 'M1 2AB', 'Manchester', 'United Kingdom', '2015-11-02', 3, 76000.0);
INSERT INTO people VALUES (13, 'Mbeki', 'Themba', 'T.', 'Support Engineer', 4, 'Marrowby Ltd', 'themba.mbeki@marrowby.example', '+44 161 496 0402', NULL, NULL, NULL, 'RS-402', '3 Mill Lane', 'M1 2AB', 'Manchester', 'United Kingdom', '2018-04-09', 5, 45000.0);
INSERT INTO people VALUES (14, 'Novak', 'Ivana', 'I.', 'Support Engineer', 4, 'Marrowby Ltd', 'ivana.novak@marrowby.example', '+44 161 496 0403', NULL, '+44 161 555 0123', NULL, 'RS-403', '3 Mill Lane', 'M1 2AB', 'Manchester', 'United Kingdom', '2023-03-01', 5, 43000.0);
INSERT INTO people VALUES (15, 'O''Sullivan', 'Declan', 'D.', 'Accountant', 5, 'Marrowby Ltd', 'declan.osullivan@marrowby.example', '+44 20 7946 0502', NULL, NULL, '+44 20 7946 0599', 'HO-502', '12 Quay Street', 'EC1A 1BB', 'London', 'United Kingdom', '2016-09-05', 4, 58000.0);
INSERT INTO people VALUES (16, 'Pereira', 'Beatriz', 'B.', 'Payroll Officer', 5, 'Marrowby Ltd', 'beatriz.pereira@marrowby.example', '+44 20 7946 0503', NULL, NULL, NULL, 'HO-503', '12 Quay Street', 'EC1A 1BB', 'London', 'United Kingdom', '2021-10-11', 5, 41000.0);
INSERT INTO people VALUES (17, 'Quinn', 'Aoife', 'A.M.', 'Personal Assistant', 1, 'Marrowby Ltd', 'aoife.quinn@marrowby.example', '+44 20 7946 0103', NULL, NULL, NULL, 'HO-103', '12 Quay Street', 'EC1A 1BB', 'London', 'United Kingdom', '2018-02-26', 5, 39000.0);
INSERT INTO people VALUES (18, 'Rossi', 'Marco', 'M.', 'Sales Executive', 2, 'Marrowby S.r.l.', 'marco.rossi@marrowby.example', '+39 02 4951 0205', '+39 347 123 4567', NULL, NULL, 'MI-2', 'Via Torino 21', '20123', 'Milano', 'Italy', '2019-05-13', 4, 50000.0);
INSERT INTO people VALUES (19, 'Sørensen', 'Mette', 'M.', 'Software Engineer', 3, 'Marrowby ApS', 'mette.sorensen@marrowby.example', '+45 33 12 03 06', NULL, NULL, NULL, 'CP-1', 'Nørregade 7', '1165', 'København', 'Denmark', '2020-09-01', 4, 68000.0);
INSERT INTO people VALUES (20, 'Tanaka', 'Hiroshi', 'H.', 'Support Engineer', 4, 'Marrowby KK', 'hiroshi.tanaka@marrowby.example', '+81 3 1234 0404', NULL, NULL, NULL, 'TK-4', '1-2-3 Shibuya', '150-0002', 'Tokyo', 'Japan', '2022-01-17', 5, 47000.0);
INSERT INTO people VALUES (21, 'Underwood', 'Hazel', 'H.R.', 'Sales Executive', 2, 'Marrowby Ltd', 'hazel.underwood@marrowby.example', '+44 20 7946 0206', NULL, NULL, NULL, 'HO-206', '12 Quay Street', 'EC1A 1BB', 'London', 'United Kingdom', '2023-08-07', 5, 44000.0);
INSERT INTO people VALUES (22, 'Vasquez', 'Lucía', 'L.', 'Software Engineer', 3, 'Marrowby Ltd', 'lucia.vasquez@marrowby.example', '+44 161 496 0307', NULL, NULL, NULL, 'RS-307', '3 Mill Lane', 'M1 2AB', 'Manchester', 'United Kingdom', '2024-02-05', 5, 60000.0);
INSERT INTO people VALUES (23, 'Whitfield', 'Oliver', 'O.', 'Contractor', NULL, 'Whitfield Consulting', 'oliver@whitfield.example', '+44 117 496 0000', NULL, NULL, NULL, NULL, '5 Harbour Row', 'BS1 4AA', 'Bristol', 'United Kingdom', NULL, NULL, NULL);
INSERT INTO people VALUES (24, 'Young', 'Emily', 'E.', 'Graduate Engineer', 3, 'Marrowby Ltd', 'emily.young@marrowby.example', '+44 161 496 0308', NULL, NULL, NULL, 'RS-308', '3 Mill Lane', 'M1 2AB', 'Manchester', 'United Kingdom', '2025-09-01', -2, 34000.0);
INSERT INTO people VALUES (25, 'Novak', 'Tomáš', 'T.', 'Support Technician', 4, 'Marrowby Ltd', 'tomas.novak@marrowby.example', '+44 161 496 0405', NULL, NULL, NULL, 'RS-405', '3 Mill Lane', 'M1 2AB', 'Manchester', 'United Kingdom', '2024-11-04', 5, 38000.0);

CREATE VIEW staff_directory AS
    SELECT p.person_id, p.surname, p.given_name, p.email, p.phone_business,
           d.name AS department, d.location
    FROM people p LEFT JOIN departments d ON p.dept_id = d.dept_id;
