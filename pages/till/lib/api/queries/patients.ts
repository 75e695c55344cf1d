// Pages of the branch's patients, by tab and search.
import { queryOptions } from "@tanstack/react-query";
import { listPatients } from "../operations";

export interface PatientQuery {
  tab: string;
  search: string;
  page: number;
  pageSize: number;
}

export const patientsQuery = (query: PatientQuery) =>
  queryOptions({ queryKey: ["patients", query], queryFn: () => listPatients(query) });
